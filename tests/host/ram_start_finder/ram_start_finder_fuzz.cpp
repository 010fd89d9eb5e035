// libFuzzer target: the RAM-start finder on arbitrary blocks whose header's
// total size covers at least the header and fits the block. The tree is
// copied to a buffer of exactly its total size, so that the sanitizer reports
// any read past it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fdt_block_alignment.h"
#include "libfdt.h"
#include "ram_start_finder.h"

namespace {

// Not 2 MiB-aligned, so that a result taken from the tree can be told from
// the fallback.
constexpr uint32_t fallback = 0x48000001;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(struct fdt_header))
        return 0;
    uint32_t total = fdt_totalsize(data);
    if (total < sizeof(struct fdt_header) || total > size)
        return 0;
    // malloc's blocks are 8-byte aligned, as the library wants a tree.
    void *tree = malloc(total);
    memcpy(tree, data, total);
    uint32_t start = find_usable_ram_start(fallback, tree);
    bool aligned = fdt_blocks_aligned(tree);
    free(tree);
    // Anything but the fallback is a start rounded to 2 MiB.
    if (start != fallback && (start & 0x1fffff) != 0)
        abort();
    // A tree whose blocks the library could not read with the MMU off
    // gives the fallback.
    if (!aligned && start != fallback)
        abort();
    return 0;
}
