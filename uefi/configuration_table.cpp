#include "configuration_table.h"

#include <string.h>

#include "loader_globals.h"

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
