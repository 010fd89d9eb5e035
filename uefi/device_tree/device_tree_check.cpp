#include "device_tree/device_tree_check.h"

#include "fdt_block_alignment.h"
#include "libfdt.h"

int check_device_tree_structure(const void *tree)
{
    int error = fdt_check_header(tree);
    if (error != 0)
        return error;
    if (!fdt_blocks_aligned(tree))
        return -FDT_ERR_ALIGNMENT;
    return fdt_check_full(tree, fdt_totalsize(tree));
}
