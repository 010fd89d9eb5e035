/*
 * Runs the boot steps in a fixed order, from the processor check to the exit from boot services.
 * Only the check and the final step have their status examined; the steps between them cannot stop
 * the boot here. The runtime properties must be applied before the final step, which reads
 * novamap_flag to decide whether to build a runtime map.
 */
#include "boot/boot_sequence.h"

#include "options/boot_option_flags.h"
#include "firmware/configuration_table.h"
#include "boot/cpu_state_table.h"
#include "graphics/graphics_step.h"
#include "files/initrd.h"
#include "boot/install_fdt_and_exit.h"
#include "boot/memreserve_table.h"
#include "seed/random_seed_table.h"
#include "tpm/tpm_event_log_table.h"

namespace {

constexpr uint32_t RT_SUPPORTED_MASK = 0x3FFF;

// Without the firmware's word for it, every runtime service counts as there.
void apply_runtime_properties()
{
    const auto *table = static_cast<const EFI_RT_PROPERTIES_TABLE *>(
        find_configuration_table(EFI_RT_PROPERTIES_TABLE_GUID));
    uint32_t supported = table != nullptr ? table->RuntimeServicesSupported & RT_SUPPORTED_MASK : RT_SUPPORTED_MASK;
    // The flag is only raised here, never cleared, so one set earlier survives a firmware that
    // does offer the service.
    if (!(supported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP))
        novamap_flag = 1;
}

}  // namespace

EFI_STATUS run_boot_sequence(EFI_HANDLE image_handle, EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                             uint32_t kernel_destination, char *command_line)
{
    EFI_STATUS status = check_cpu_and_install_cpu_state_table();
    if (status != EFI_SUCCESS)
        return status;

    display_info_table *display_info = run_graphics_step();
    install_tpm_event_log_table();
    initrd_table *initrd = nullptr;
    uint32_t initrd_held = 0;
    // For a kernel at 0x40208000 the limit is 0x40000000 + 0x20000000 = 0x60000000.
    load_initrd(loaded_image, 0xFFFFFFFF, initrd_hard_limit(kernel_destination), &initrd, &initrd_held);
    install_random_seed_table();

    apply_runtime_properties();
    install_memreserve_table();

    status = install_fdt_and_exit_boot_services(image_handle, loaded_image, kernel_destination, command_line);
    free_display_info_table(display_info);
    // A RAM disk left installed would reach the kernel of a later boot.
    unload_initrd(initrd, initrd_held);
    return status;
}
