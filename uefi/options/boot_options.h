// The loader's own options on the command line.
//
// Options are separated by white space (bytes whose class has the white-space
// bit, 0xA0 included); an option is param or param=value. Double quotes group
// white space into an option; a quote opening the option, one right after
// the '=' and the matching one at the option's end are removed.
#ifndef VORNA_UEFI_BOOT_OPTIONS_H
#define VORNA_UEFI_BOOT_OPTIONS_H

#include "firmware/efi_api.h"

// Sets log_level and the option flags from a private copy of the first
// COMMAND_LINE_SIZE - 1 bytes of command_line (NULL: nothing to do); the line
// itself is left as it is. EFI_SUCCESS, or the pool allocation's status with
// no flag changed.
EFI_STATUS parse_boot_options(const char *command_line);

// Splits off the option at text, writing NULs into it; *value is NULL when
// there is no '='. Returns the start of the next option, or the NUL.
char *split_next_option(char *text, char **param, char **value);

// Whether one of the comma-separated entries of list equals item.
bool has_comma_option(const char *list, const char *item);

// The first byte of text that is not white space (the NUL at the latest).
char *skip_whitespace(char *text);

#endif
