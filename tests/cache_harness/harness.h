// Shared declarations of the cache harness: the routines under test, the
// call shim, the CP15 accessors and the checks each mode runs.
#pragma once
#include <stdint.h>

struct harness_registers {
    uint32_t r[13];
    uint32_t sp, lr, cpsr, spsr;
};

extern "C" {
void harness_call(uint32_t routine, const harness_registers *in, harness_registers *out);
extern char harness_return_point[];

// The operations and routines under test, linked from the start-up code.
extern char cpu_cache_enable[], cpu_cache_disable[], cpu_cache_clean_flush[];
extern char cpu_cache_dispatch[], cache_dispatch_block_end[];
extern const uint32_t cpu_cache_op_table[];
extern char mmu_build_section_table[], mmu_turn_on[];
extern char armv4_cache_flush_by_reads[];

// Data aborts are counted, not reported, while `enabled` is non-zero.
struct abort_counter {
    volatile uint32_t enabled, count;
};
extern abort_counter data_abort_counter;

uint32_t harness_read_midr();
uint32_t harness_read_ctr();
uint32_t harness_read_sctlr();
void harness_write_sctlr(uint32_t);
uint32_t harness_read_ttbr0();
void harness_write_ttbr0(uint32_t);
uint32_t harness_read_ttbcr();
void harness_write_ttbcr(uint32_t);
uint32_t harness_read_dacr();
void harness_write_dacr(uint32_t);
uint32_t harness_read_mpu_cacheable_data();
void harness_write_mpu_cacheable_data(uint32_t);
uint32_t harness_read_mpu_cacheable_insn();
void harness_write_mpu_cacheable_insn(uint32_t);
uint32_t harness_read_mpu_bufferable();
void harness_write_mpu_bufferable(uint32_t);
uint32_t harness_read_mpu_access_data();
void harness_write_mpu_access_data(uint32_t);
uint32_t harness_read_mpu_access_insn();
void harness_write_mpu_access_insn(uint32_t);
uint32_t harness_read_mpu_region7_data();
void harness_write_mpu_region7_data(uint32_t);
uint32_t harness_read_mpu_region7_insn();
void harness_write_mpu_region7_insn(uint32_t);
void harness_start_cycle_counter();
uint32_t harness_read_cycle_counter();

void *memset(void *dest, int value, unsigned int size);
void *memcpy(void *dest, const void *src, unsigned int size);
}

inline uint32_t address_of(const void *p)
{
    return reinterpret_cast<uint32_t>(p);
}
bool same_text(const char *a, const char *b);

// Prints the registers of a call as "<stage><suffix> r0=... spsr=...".
void report_registers(const char *stage, const char *suffix, const harness_registers &regs);

// The table as linked: the first row matching `midr` (1-based) and what
// its three slots do ("return" or the routine's name).
struct table_row {
    uint32_t number, address;
    const char *slot[3];
};
table_row find_table_row(uint32_t midr);
void report_table();

// Page directory checks; `code` is the address mmu_build_section_table ran at.
uint32_t page_directory_address(uint32_t kernel_destination);
void fill_page_directory_area(uint32_t kernel_destination);
// "untouched", "flags1e", "flags0e", "bad-guard" or "bad"; on "bad" *index
// holds the first wrong entry under the flags that matched longer.
const char *classify_page_directory(uint32_t kernel_destination, uint32_t code, uint32_t *index);

int run_ops(const char *register_set);
int run_lines();
int run_reads(uint32_t ram_end, uint32_t size);
int run_page_table(uint32_t kernel_destination, uint32_t flags, uint32_t code);
