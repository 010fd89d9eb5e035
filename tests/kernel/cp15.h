// The system registers the checks read, by name.
#ifndef TEST_KERNEL_CP15_H
#define TEST_KERNEL_CP15_H

#include <stdint.h>

inline uint32_t read_sctlr()
{
    uint32_t value;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(value));
    return value;
}

// HYP mode only: undefined in every other mode.
inline uint32_t read_hsctlr()
{
    uint32_t value;
    asm volatile("mrc p15, 4, %0, c1, c0, 0" : "=r"(value));
    return value;
}

constexpr uint32_t SCTLR_M = 1u << 0;
constexpr uint32_t SCTLR_C = 1u << 2;

#endif
