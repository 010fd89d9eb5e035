// Tables published in the system table's configuration-table array.
#ifndef VORNA_UEFI_CONFIGURATION_TABLE_H
#define VORNA_UEFI_CONFIGURATION_TABLE_H

#include "firmware/efi_api.h"

// The VendorTable of the first entry whose GUID equals guid byte for byte,
// or NULL. The GUID is taken by value so that callers can hand over the
// constants directly.
void *find_configuration_table(EFI_GUID guid);

// Gives up a pool-allocated table installed under guid: removes it from the
// list, and frees it only once the firmware has removed it. A table the
// firmware still lists stays allocated: whoever reads the list next would
// otherwise find freed memory. True when it was removed.
bool uninstall_and_free_table(const EFI_GUID *guid, void *table);

#endif
