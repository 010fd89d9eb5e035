// Identity maps of the whole 4 GiB for the stand-in's MMU-on cases: RAM
// (0x40000000-0x7fffffff on virt) normal write-back, everything else
// device memory.
#include "identity_maps.h"

namespace {

constexpr uint32_t RAM_START = 0x40000000;
constexpr uint32_t RAM_END = 0x80000000;

bool is_ram(uint32_t address)
{
    return address >= RAM_START && address < RAM_END;
}

// Short-descriptor sections: AP = 0b11 (full access), domain 0.
constexpr uint32_t SECTION = 0x2;
constexpr uint32_t SECTION_AP_FULL = 0xc00;
constexpr uint32_t SECTION_NORMAL_WB = (1u << 16) | (1u << 12) | (1u << 3) | (1u << 2);  // S, TEX 001, C, B
constexpr uint32_t SECTION_DEVICE = (1u << 4) | (1u << 2);                               // XN, B

// Long-descriptor level-1 blocks of 1 GiB: AF, AP[2:1] = 0b01 (read/write).
constexpr uint64_t BLOCK = 0x1;
constexpr uint64_t BLOCK_AF_RW = (1u << 10) | (1u << 6);
constexpr uint64_t BLOCK_NORMAL = (0u << 2) | (3u << 8);     // HMAIR0 attribute 0, inner shareable
constexpr uint64_t BLOCK_DEVICE = (1u << 2) | (1ull << 54);  // attribute 1, XN

alignas(0x4000) uint32_t section_map[4096];
alignas(0x1000) uint64_t hyp_block_map[4];

}  // namespace

uint32_t *build_section_map()
{
    for (uint32_t i = 0; i < 4096; ++i) {
        uint32_t base = i << 20;
        section_map[i] = base | SECTION | SECTION_AP_FULL | (is_ram(base) ? SECTION_NORMAL_WB : SECTION_DEVICE);
    }
    return section_map;
}

uint64_t *build_hyp_block_map()
{
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t base = i << 30;
        hyp_block_map[i] = base | BLOCK | BLOCK_AF_RW | (is_ram(base) ? BLOCK_NORMAL : BLOCK_DEVICE);
    }
    return hyp_block_map;
}
