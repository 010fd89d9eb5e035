// Whether UEFI Secure Boot is in force, from the firmware's variables.
#ifndef VORNA_UEFI_SECURE_BOOT_STATE_H
#define VORNA_UEFI_SECURE_BOOT_STATE_H

enum secure_boot_state {
    SECURE_BOOT_UNKNOWN = 1,
    SECURE_BOOT_DISABLED = 2,
    SECURE_BOOT_ENABLED = 3,
};

secure_boot_state get_secure_boot_state();

#endif
