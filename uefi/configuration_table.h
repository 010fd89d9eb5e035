// Tables published in the system table's configuration-table array.
#ifndef VORNA_UEFI_CONFIGURATION_TABLE_H
#define VORNA_UEFI_CONFIGURATION_TABLE_H

#include "efi_api.h"

// The VendorTable of the first entry whose GUID equals guid byte for byte,
// or NULL. The GUID is taken by value so that callers can hand over the
// constants directly.
void *find_configuration_table(EFI_GUID guid);

#endif
