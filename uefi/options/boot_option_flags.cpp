/*
 * Gives the option flags their starting values, which parse_boot_options then changes as options
 * appear.
 */
#include "options/boot_option_flags.h"

uint8_t noinitrd_flag = 0;
uint8_t novamap_flag = 0;
uint8_t disable_early_pci_dma_flag = 0;
uint8_t nokaslr_flag = 1;
uint8_t nochunk_flag = 0;
uint8_t efi_cleared_flag = 0;

bool efi_cleared_flag_is_zero()
{
    return efi_cleared_flag == 0;
}
