#include "boot/memreserve_table.h"

#include "firmware/console.h"
#include "firmware/loader_globals.h"

void install_memreserve_table()
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    void *allocation;
    if (EFI_ERROR(bs->AllocatePool(EfiLoaderData, sizeof(memreserve_table), &allocation))) {
        console_printf(LOG_ERROR "ERROR: Failed to allocate memreserve entry!\n");
        return;
    }
    auto *table = static_cast<memreserve_table *>(allocation);
    *table = {};
    if (EFI_ERROR(bs->InstallConfigurationTable(&MEMRESERVE_TABLE_GUID, table))) {
        console_printf(LOG_ERROR "ERROR: Failed to install memreserve config table!\n");
        // Not installed, so nobody will ever read or free it.
        bs->FreePool(table);
    }
}
