/*
 * What the entry code captured before anything else could change it: the
 * registers the image passed, the CPSR, the cycle counter, where the kernel
 * runs and the CRC32 of its bytes as unpacked.
 */
#ifndef TEST_KERNEL_ENTRY_STATE_H
#define TEST_KERNEL_ENTRY_STATE_H

#define ENTRY_STATE_SIZE 0x1c

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct entry_state {
    uint32_t r0;
    uint32_t r1;
    uint32_t r2;
    uint32_t cpsr;
    uint32_t cycle_count;    // PMCCNTR at entry; 0 when not read
    uint32_t entry_address;  // run-time address of the kernel's first byte
    uint32_t crc32;          // of [entry_address, + kernel_size - 4)
};

// The entry code stores r4-r10 in this order with one stm.
static_assert(sizeof(entry_state) == ENTRY_STATE_SIZE);
static_assert(offsetof(entry_state, crc32) == 0x18);
#endif

#endif
