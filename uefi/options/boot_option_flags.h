// What the loader's own command-line options ask for. Globals in initialised
// data: their initial values are part of the image. The option "quiet" and
// the "efi" item "debug" set log_level (loader_globals.h).
#ifndef VORNA_UEFI_BOOT_OPTION_FLAGS_H
#define VORNA_UEFI_BOOT_OPTION_FLAGS_H

#include <stdint.h>

#pragma GCC visibility push(hidden)
// 1: no initial RAM disk is loaded.
extern uint8_t noinitrd_flag;
// 1: no runtime virtual map, SetVirtualAddressMap is not called.
extern uint8_t novamap_flag;
// 1: PCI bus mastering is disabled before the exit from boot services.
extern uint8_t disable_early_pci_dma_flag;
// Recorded only: the kernel placement is never randomised.
extern uint8_t nokaslr_flag;
// Recorded only.
extern uint8_t nochunk_flag;
// Cleared by every "efi" option with a value; nothing on the boot path reads
// it.
extern uint8_t efi_cleared_flag;
#pragma GCC visibility pop

bool efi_cleared_flag_is_zero();

#endif
