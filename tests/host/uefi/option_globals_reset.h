// What the loader's command-line options set (the flags and log_level), back
// at their values in the image, for a test or fuzz input that starts a new
// boot in the same process.
#ifndef VORNA_TESTS_UEFI_OPTION_GLOBALS_RESET_H
#define VORNA_TESTS_UEFI_OPTION_GLOBALS_RESET_H

#include "options/boot_option_flags.h"
#include "firmware/loader_globals.h"

inline void reset_option_globals()
{
    log_level = LOG_LEVEL_DEFAULT;
    noinitrd_flag = 0;
    novamap_flag = 0;
    disable_early_pci_dma_flag = 0;
    nokaslr_flag = 1;
    nochunk_flag = 0;
    efi_cleared_flag = 0;
}

#endif
