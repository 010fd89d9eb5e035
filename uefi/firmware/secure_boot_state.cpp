#include "firmware/secure_boot_state.h"

#include "firmware/console.h"
#include "firmware/efi_api.h"
#include "firmware/loader_globals.h"

namespace {

// Vendor GUID of "MokSBStateRT".
constexpr EFI_GUID MOK_VARIABLE_GUID = {0x605dab50, 0xe046, 0x4300, {0xab, 0xb6, 0x3d, 0xd8, 0x10, 0xdd, 0x8b, 0x23}};

// Every read asks for one byte: a larger variable counts as unreadable.
EFI_STATUS read_byte_variable(const CHAR16 *name, const EFI_GUID *vendor, UINT32 *attributes, UINT8 *value)
{
    UINTN size = 1;
    return system_table->RuntimeServices->GetVariable(name, vendor, attributes, &size, value);
}

}  // namespace

secure_boot_state get_secure_boot_state()
{
    UINT8 secure_boot = 0;
    EFI_STATUS status = read_byte_variable(u"SecureBoot", &EFI_GLOBAL_VARIABLE, nullptr, &secure_boot);
    if (status == EFI_NOT_FOUND)
        return SECURE_BOOT_DISABLED;
    if (EFI_ERROR(status)) {
        console_printf(LOG_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
        return SECURE_BOOT_UNKNOWN;
    }

    // An unreadable "SetupMode" counts as not in setup mode.
    UINT8 setup_mode = 0;
    read_byte_variable(u"SetupMode", &EFI_GLOBAL_VARIABLE, nullptr, &setup_mode);
    if (secure_boot == 0 || setup_mode == 1)
        return SECURE_BOOT_DISABLED;

    // A volatile "MokSBStateRT" of 1: an earlier boot stage has switched
    // image validation off.
    UINT8 mok_state = 0;
    UINT32 attributes = 0;
    status = read_byte_variable(u"MokSBStateRT", &MOK_VARIABLE_GUID, &attributes, &mok_state);
    if (!EFI_ERROR(status) && !(attributes & EFI_VARIABLE_NON_VOLATILE) && mok_state == 1)
        return SECURE_BOOT_DISABLED;

    console_printf(LOG_INFO "UEFI Secure Boot is enabled.\n");
    return SECURE_BOOT_ENABLED;
}
