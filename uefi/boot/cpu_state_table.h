// The processor state handed to the kernel: mode and system control register
// at the loader's entry and after the exit from boot services, in a
// configuration table. Also the refusal of processors without long-descriptor
// translation tables.
#ifndef VORNA_UEFI_CPU_STATE_TABLE_H
#define VORNA_UEFI_CPU_STATE_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"

constexpr EFI_GUID CPU_STATE_TABLE_GUID = {
    0xef79e4aa, 0x3c3d, 0x4989, {0xb9, 0x02, 0x07, 0xa9, 0x43, 0xe5, 0x50, 0xd2}};

// The kernel reads this layout.
struct cpu_state_table {
    uint32_t cpsr_at_entry;
    uint32_t sctlr_at_entry;  // HSCTLR when entered in HYP mode
    uint32_t cpsr_after_exit;
    uint32_t sctlr_after_exit;  // HSCTLR when in HYP mode after the exit
};
static_assert(sizeof(cpu_state_table) == 16);
static_assert(offsetof(cpu_state_table, cpsr_after_exit) == 8);
static_assert(offsetof(cpu_state_table, sctlr_after_exit) == 12);

#pragma GCC visibility push(hidden)
// The installed table; NULL until the check has allocated it.
extern cpu_state_table *cpu_state;
#pragma GCC visibility pop

// Reports the entry mode, installs the table with the entry state and checks
// for long descriptors. EFI_SUCCESS leaves the table installed; any other
// status must end the boot (EFI_UNSUPPORTED: no LPAE) and normally leaves no
// table. One exception: when, after the LPAE refusal, the firmware also
// refuses to remove the table, the table stays installed and allocated
// (freeing it would leave the firmware listing freed memory), and
// EFI_UNSUPPORTED is still returned.
EFI_STATUS check_cpu_and_install_cpu_state_table();

// Fills in the state after the exit from boot services. Calls no firmware
// service; only after check_cpu_and_install_cpu_state_table succeeded.
void record_exit_cpu_state();

#endif
