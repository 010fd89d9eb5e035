#include "file_loading.h"

// Loading files from the boot volume is not built yet: nothing is ever
// loaded, which callers take as "no file named".
EFI_STATUS load_files_from_option(EFI_LOADED_IMAGE_PROTOCOL *, const CHAR16 *, int32_t, uint32_t, uint32_t,
                                  uint32_t *address, uint32_t *size)
{
    if (address == nullptr || size == nullptr)
        return EFI_INVALID_PARAMETER;
    *address = 0;
    *size = 0;
    return EFI_NOT_READY;
}
