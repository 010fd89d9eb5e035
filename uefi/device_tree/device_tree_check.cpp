#include "device_tree/device_tree_check.h"

#include <string.h>

#include "fdt_block_alignment.h"
#include "libfdt.h"

namespace {

// The library checks a version-16 tree's property names against its
// totalsize only, but a copy keeps just size_dt_strings bytes of strings,
// and what the loader adds then lands where names beyond them were. Every
// name, its NUL included, must lie inside the strings block, as the
// library demands of a version-17 tree. The structure has passed the full
// check, so the walk ends.
bool names_inside_strings(const void *tree)
{
    const char *strings = static_cast<const char *>(tree) + fdt_off_dt_strings(tree);
    uint32_t strings_size = fdt_size_dt_strings(tree);
    int offset = 0;
    for (;;) {
        int next;
        uint32_t tag = fdt_next_tag(tree, offset, &next);
        if (tag == FDT_END)
            return true;
        if (tag == FDT_PROP) {
            const auto *property = static_cast<const struct fdt_property *>(
                fdt_offset_ptr(tree, offset, sizeof(struct fdt_property)));
            uint32_t name = fdt32_ld(&property->nameoff);
            if (name >= strings_size || memchr(strings + name, '\0', strings_size - name) == nullptr)
                return false;
        }
        offset = next;
    }
}

}  // namespace

int check_device_tree_structure(const void *tree)
{
    int error = fdt_check_header(tree);
    if (error != 0)
        return error;
    if (!fdt_blocks_aligned(tree))
        return -FDT_ERR_ALIGNMENT;
    error = fdt_check_full(tree, fdt_totalsize(tree));
    if (error != 0)
        return error;
    return names_inside_strings(tree) ? 0 : -FDT_ERR_BADOFFSET;
}
