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

// HYP mode only.
inline uint32_t read_hvbar()
{
    uint32_t value;
    asm volatile("mrc p15, 4, %0, c12, c0, 0" : "=r"(value));
    return value;
}

inline uint32_t read_id_pfr1()
{
    uint32_t value;
    asm volatile("mrc p15, 0, %0, c0, c1, 1" : "=r"(value));
    return value;
}

constexpr uint32_t SCTLR_M = 1u << 0;
constexpr uint32_t SCTLR_C = 1u << 2;
constexpr uint32_t SCTLR_I = 1u << 12;

// ID_PFR1[31:28]: the GIC system-register interface.
constexpr uint32_t ID_PFR1_GIC_MASK = 0xf0000000;

#endif
