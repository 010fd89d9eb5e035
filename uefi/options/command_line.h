// The kernel command line from the loaded image's UTF-16 load options.
#ifndef VORNA_UEFI_COMMAND_LINE_H
#define VORNA_UEFI_COMMAND_LINE_H

#include <stdint.h>

#include "firmware/efi_api.h"

// A command line and its NUL fit in this many bytes.
constexpr uint32_t COMMAND_LINE_SIZE = 1024;

// Measures the raw load options, then returns their text up to the first
// NUL or line feed as UTF-8 in EfiLoaderData pool memory, which the caller
// owns; a line of COMMAND_LINE_SIZE bytes or more is cut before its last
// white space outside double quotes. *command_line_size gets the buffer's
// size. NULL, with *command_line_size unwritten, when the pool is exhausted.
char *load_options_to_command_line(EFI_LOADED_IMAGE_PROTOCOL *image, int *command_line_size);

#endif
