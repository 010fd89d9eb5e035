#include "boot/uefi_image_entry.h"

#include "options/boot_options.h"
#include "boot/boot_sequence.h"
#include "options/command_line.h"
#include "firmware/console.h"
#include "boot/kernel_placement.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

namespace {

// Parsed as options when the load options give an empty line.
constexpr char default_command_line[] = "";

// The parsed command line, which the caller owns; on failure nothing stays
// allocated.
EFI_STATUS get_command_line(EFI_LOADED_IMAGE_PROTOCOL *loaded_image, char **command_line)
{
    int size;
    char *line = load_options_to_command_line(loaded_image, &size);
    if (line == nullptr) {
        console_printf(LOG_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
        return EFI_OUT_OF_RESOURCES;
    }

    EFI_STATUS status = EFI_SUCCESS;
    if (line[0] == 0)
        status = parse_boot_options(default_command_line);
    if (status == EFI_SUCCESS)
        status = parse_boot_options(line);
    if (status != EFI_SUCCESS) {
        console_printf(LOG_ERROR "ERROR: Failed to parse options\n");
        system_table->BootServices->FreePool(line);
        return status;
    }
    *command_line = line;
    return EFI_SUCCESS;
}

}  // namespace

extern "C" EFI_STATUS uefi_image_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE *table)
{
    system_table = table;
    if (table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE)
        return EFI_INVALID_PARAMETER;

    void *interface;
    EFI_STATUS status = table->BootServices->HandleProtocol(image_handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface);
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Failed to get loaded image protocol\n");
        return status;
    }
    auto *loaded_image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);

    char *command_line;
    status = get_command_line(loaded_image, &command_line);
    if (status != EFI_SUCCESS)
        return status;

    console_printf(LOG_INFO "Booting Vorna Kernel...\n");

    uint32_t kernel_destination, reserve_addr, reserve_size;
    status = place_kernel_image(&kernel_destination, &reserve_addr, &reserve_size);
    if (status != EFI_SUCCESS) {
        console_printf(LOG_ERROR "ERROR: Failed to relocate kernel\n");
        return status;
    }

    status = run_boot_sequence(image_handle, loaded_image, kernel_destination, command_line);
    free_pages_sized(reserve_size, reserve_addr);
    return status;
}
