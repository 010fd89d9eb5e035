// The loader's globals. They live in initialised data (the image has no
// zero-initialised state before the start-up code runs) and are reached
// relative to the program counter, hence hidden.
#ifndef VORNA_UEFI_LOADER_GLOBALS_H
#define VORNA_UEFI_LOADER_GLOBALS_H

#include <stdint.h>

#include "firmware/efi_api.h"

#pragma GCC visibility push(hidden)

// The firmware's system table, stored first thing at entry; every firmware
// call of the loader goes through it.
extern EFI_SYSTEM_TABLE *system_table;

// Messages of a level below this print. Compared as a signed number.
extern uint32_t log_level;

#pragma GCC visibility pop

constexpr uint32_t LOG_LEVEL_DEFAULT = 7;

#endif
