// The processor registers the loader reads, one tiny function each, so that
// host tests can stand in for the hardware.
#ifndef VORNA_UEFI_CPU_REGISTERS_H
#define VORNA_UEFI_CPU_REGISTERS_H

#include <stdint.h>

constexpr uint32_t CPSR_MODE_MASK = 0x1f;
constexpr uint32_t CPSR_MODE_HYP = 0x1a;
constexpr uint32_t SCTLR_M = 1u << 0;  // also HSCTLR.M
constexpr uint32_t ID_MMFR0_VMSA_MASK = 0xf;

#ifdef VORNA_HOST_BUILD

// What the reads return on the host; tests set the fields. The defaults are
// a processor in SVC with IRQ and FIQ masked, MMU on, long descriptors.
struct host_cpu_registers_t {
    uint32_t cpsr;
    uint32_t sctlr;
    uint32_t hsctlr;
    uint32_t id_mmfr0;
};
inline host_cpu_registers_t host_cpu_registers = {0x000001d3, 0x00c5187d, 0x30c50838, 0x10201105};

// clang-format off
inline uint32_t read_cpsr() { return host_cpu_registers.cpsr; }
inline uint32_t read_sctlr() { return host_cpu_registers.sctlr; }
inline uint32_t read_hsctlr() { return host_cpu_registers.hsctlr; }
inline uint32_t read_id_mmfr0() { return host_cpu_registers.id_mmfr0; }
// clang-format on

#else

// Volatile: the values change behind the compiler's back (the firmware's
// exit, SetVirtualAddressMap), so no read may be merged with another.
inline uint32_t read_cpsr()
{
    uint32_t value;
    asm volatile("mrs %0, cpsr" : "=r"(value));
    return value;
}

inline uint32_t read_sctlr()
{
    uint32_t value;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(value));
    return value;
}

// Only in HYP mode: the read is undefined in any other mode.
inline uint32_t read_hsctlr()
{
    uint32_t value;
    asm volatile("mrc p15, 4, %0, c1, c0, 0" : "=r"(value));
    return value;
}

inline uint32_t read_id_mmfr0()
{
    uint32_t value;
    asm volatile("mrc p15, 0, %0, c0, c1, 4" : "=r"(value));
    return value;
}

#endif

#endif
