#include "boot/exit_boot_services.h"

#include "options/boot_option_flags.h"
#include "firmware/configuration_table.h"
#include "firmware/loader_globals.h"
#include "boot/pci_busmaster.h"

EFI_STATUS exit_boot_services_with_map(EFI_HANDLE image_handle, exit_boot_context *context, exit_boot_callback callback)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;

    // Once per exit: the retry below does not come back here.
    if (disable_early_pci_dma_flag)
        disable_pci_busmastering();

    boot_memory_map *map;
    EFI_STATUS status = get_boot_memory_map(&map, true);
    if (EFI_ERROR(status))
        return status;

    status = callback(map, context);
    if (EFI_ERROR(status)) {
        uninstall_and_free_table(&BOOT_MEMORY_MAP_TABLE_GUID, map);
        return status;
    }

    status = bs->ExitBootServices(image_handle, map->map_key);
    if (status != EFI_INVALID_PARAMETER)
        return status;

    // The map changed since it was fetched: once more, into the same record,
    // whose spare room takes what has been added since.
    status = refill_boot_memory_map(map);
    if (EFI_ERROR(status))
        return status;
    status = callback(map, context);
    if (EFI_ERROR(status))
        return status;
    return bs->ExitBootServices(image_handle, map->map_key);
}
