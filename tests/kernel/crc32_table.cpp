// The table of crc32_compute, built by the compiler: constant data, so it
// needs no start-up code and no relocation.
#include <stdint.h>

struct crc32_lookup {
    uint32_t entry[256];
};

namespace {

constexpr crc32_lookup make_crc32_table()
{
    crc32_lookup table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int round = 0; round < 8; ++round)
            r = (r >> 1) ^ ((r & 1) ? 0xedb88320u : 0);
        table.entry[i] = r;
    }
    return table;
}

}  // namespace

extern "C" constinit const crc32_lookup crc32_table = make_crc32_table();
static_assert(make_crc32_table().entry[1] == 0x77073096);
