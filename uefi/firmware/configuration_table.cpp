#include "firmware/configuration_table.h"

#include <string.h>

#include "firmware/loader_globals.h"

void *find_configuration_table(EFI_GUID guid)
{
    UINTN count = system_table->NumberOfTableEntries;
    const EFI_CONFIGURATION_TABLE *entries = system_table->ConfigurationTable;
    for (UINTN i = 0; i < count; i++) {
        if (memcmp(&entries[i].VendorGuid, &guid, sizeof(guid)) == 0)
            return entries[i].VendorTable;
    }
    return nullptr;
}

bool uninstall_and_free_table(const EFI_GUID *guid, void *table)
{
    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    if (EFI_ERROR(bs->InstallConfigurationTable(guid, nullptr)))
        return false;
    bs->FreePool(table);
    return true;
}
