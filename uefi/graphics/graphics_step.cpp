#include "graphics/graphics_step.h"

#include "firmware/efi_graphics.h"
#include "graphics/graphics_setup.h"
#include "firmware/loader_globals.h"

display_info_table *run_graphics_step()
{
    // A size probe only: EFI_BUFFER_TOO_SMALL says that at least one
    // graphics output exists, and how big its handle list is.
    UINTN size = 0;
    EFI_STATUS status = system_table->BootServices->LocateHandle(ByProtocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                                                 nullptr, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL)
        return nullptr;

    display_info_table *table = display_info_alloc_forward();
    if (table == nullptr)
        return nullptr;
    if (setup_graphics(table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size) != EFI_SUCCESS) {
        free_display_info_table(table);
        return nullptr;
    }
    return table;
}
