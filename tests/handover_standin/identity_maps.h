// The stand-in's identity maps and the routines that switch them on.
#ifndef HANDOVER_IDENTITY_MAPS_H
#define HANDOVER_IDENTITY_MAPS_H

#include <stdint.h>

// The 16 KiB first-level table of 1 MiB sections.
uint32_t *build_section_map();
// The four 1 GiB blocks of a long-descriptor level-1 table (HTCR.T0SZ = 0).
uint64_t *build_hyp_block_map();

extern "C" void svc_mmu_on(uint32_t *section_map);
extern "C" void hyp_mmu_on(uint64_t *block_map, uint32_t set_hsctlr_te);

#endif
