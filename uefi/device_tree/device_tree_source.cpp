#include <string.h>

#include "firmware/configuration_table.h"
#include "firmware/console.h"
#include "device_tree/device_tree.h"
#include "device_tree/device_tree_check.h"
#include "device_tree/fdt32_ld.h"
#include "files/file_loading.h"
#include "libfdt.h"
#include "firmware/secure_boot_state.h"

namespace {

// The option's key as the load options carry it, without a NUL.
constexpr CHAR16 dtb_key[] = u"dtb=";
constexpr int32_t DTB_KEY_LENGTH = 8;
constexpr uint32_t NO_LIMIT = 0xFFFFFFFF;

}  // namespace

void *get_fdt_from_config_table(uint32_t *size)
{
    void *table = find_configuration_table(EFI_DTB_TABLE_GUID);
    if (table == nullptr)
        return nullptr;
    // The firmware's tree is only read here, but copied and rewritten later.
    if (check_device_tree_structure(table) != 0) {
        console_printf(LOG_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    *size = fdt_header_totalsize(table);
    return table;
}

EFI_STATUS choose_device_tree_source(EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const char *command_line,
                                     fdt_source *source)
{
    *source = {0, 0, false};

    // Files from the command line only when nothing checks what they are.
    if (get_secure_boot_state() == SECURE_BOOT_DISABLED) {
        EFI_STATUS status = load_files_from_option(loaded_image, dtb_key, DTB_KEY_LENGTH, NO_LIMIT, NO_LIMIT,
                                                   &source->fdt_addr, &source->fdt_size);
        if (status != EFI_SUCCESS && status != EFI_NOT_READY) {
            console_printf(LOG_ERROR "ERROR: Failed to load device tree!\n");
            return EFI_LOAD_ERROR;
        }
        source->from_files = source->fdt_addr != 0;
    } else if (strstr(command_line, "dtb=") != nullptr) {
        console_printf(LOG_ERROR "ERROR: Ignoring DTB from command line.\n");
    }

    if (source->fdt_addr != 0) {
        console_printf(LOG_INFO "Using DTB from command line\n");
    } else {
        void *tree = get_fdt_from_config_table(&source->fdt_size);
        source->fdt_addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree));
        if (tree != nullptr)
            console_printf(LOG_INFO "Using DTB from configuration table\n");
        else
            console_printf(LOG_INFO "Generating empty DTB\n");
    }

    console_printf(LOG_INFO "Exiting boot services...\n");
    return EFI_SUCCESS;
}
