#include "boot_sequence.h"

#include "boot_option_flags.h"
#include "configuration_table.h"
#include "cpu_state_table.h"
#include "initrd.h"
#include "install_fdt_and_exit.h"
#include "memreserve_table.h"
#include "random_seed_table.h"

namespace {

constexpr uint32_t RT_SUPPORTED_MASK = 0x3FFF;

// Without the firmware's word for it, every runtime service counts as there.
void apply_runtime_properties()
{
    const auto *table =
        static_cast<const EFI_RT_PROPERTIES_TABLE *>(find_configuration_table(EFI_RT_PROPERTIES_TABLE_GUID));
    uint32_t supported = table != nullptr ? table->RuntimeServicesSupported & RT_SUPPORTED_MASK : RT_SUPPORTED_MASK;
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

    // Graphics and the display-information table: not built yet.
    // TPM event log table: not built yet.
    load_initrd(loaded_image, 0xFFFFFFFF, initrd_hard_limit(kernel_destination), nullptr);
    install_random_seed_table();

    apply_runtime_properties();
    install_memreserve_table();

    status = install_fdt_and_exit_boot_services(image_handle, loaded_image, kernel_destination, command_line);
    // Without graphics there is no display-information table to give back.
    return status;
}
