/*
 * Records the processor's mode and control register in one table at two moments: before the other
 * boot steps, and again once boot services are gone. Both halves share the cpu_state pointer, so
 * the second depends on the first having succeeded.
 */
#include "boot/cpu_state_table.h"

#include "firmware/configuration_table.h"
#include "firmware/console.h"
#include "firmware/cpu_registers.h"
#include "firmware/loader_globals.h"

cpu_state_table *cpu_state = nullptr;

namespace {

// The control register of the mode that cpsr names.
uint32_t read_control_register(uint32_t cpsr)
{
    // HYP mode has a control register of its own; SCTLR read there would not describe the MMU
    // setting in force.
    return (cpsr & CPSR_MODE_MASK) == CPSR_MODE_HYP ? read_hsctlr() : read_sctlr();
}

// VMSAv7 with long descriptors, and its later versions.
bool has_long_descriptors(uint32_t id_mmfr0)
{
    uint32_t vmsa = id_mmfr0 & ID_MMFR0_VMSA_MASK;
    // A field value of 4 is still VMSAv7 without long descriptors and is refused; 5 is the first
    // that has them.
    return vmsa >= 5 && vmsa <= 7;
}

}  // namespace

EFI_STATUS check_cpu_and_install_cpu_state_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    uint32_t cpsr = read_cpsr();
    uint32_t sctlr = read_control_register(cpsr);
    bool hyp = (cpsr & CPSR_MODE_MASK) == CPSR_MODE_HYP;
    console_printf(LOG_INFO "Entering in %s mode with MMU %sabled\n", hyp ? "HYP" : "SVC",
                   (sctlr & SCTLR_M) ? "en" : "dis");

    EFI_STATUS status = bs->AllocatePool(EfiLoaderData, sizeof(cpu_state_table), reinterpret_cast<VOID **>(&cpu_state));
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: allocate_pool() failed\n");
        return status;
    }
    // Only the entry half is filled; the exit fields hold nothing meaningful until
    // record_exit_cpu_state runs.
    cpu_state->cpsr_at_entry = cpsr;
    cpu_state->sctlr_at_entry = sctlr;

    status = bs->InstallConfigurationTable(&CPU_STATE_TABLE_GUID, cpu_state);
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: install_configuration_table() failed\n");
        bs->FreePool(cpu_state);
        return status;
    }

    if (!has_long_descriptors(read_id_mmfr0())) {
        console_printf(LOG_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
        // The firmware lists the table by now, so it must be uninstalled, not just freed.
        uninstall_and_free_table(&CPU_STATE_TABLE_GUID, cpu_state);
        return EFI_UNSUPPORTED;
    }
    return EFI_SUCCESS;
}

void record_exit_cpu_state()
{
    uint32_t cpsr = read_cpsr();
    cpu_state->cpsr_after_exit = cpsr;
    cpu_state->sctlr_after_exit = read_control_register(cpsr);
}
