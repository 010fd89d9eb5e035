// The loader's console: levelled, formatted messages on the firmware's text
// output, and a key wait bounded by a timer.
//
// A message may begin with a level marker, the byte 0x01 and a digit; it
// prints only while the level is below log_level, prefixed "EFI stub: ".
// Messages without a marker, or with the marker 0x01 'c', always print and
// get no prefix.
#ifndef VORNA_UEFI_CONSOLE_H
#define VORNA_UEFI_CONSOLE_H

#include <stdint.h>

#include "firmware/efi_api.h"

// clang-format off
#define LOG_ERROR "\001" "3"
#define LOG_WARNING "\001" "4"
#define LOG_INFO "\001" "6"
#define LOG_DEBUG "\001" "7"
#define LOG_UNLEVELLED "\001" "c"
// clang-format on

// Bytes of a formatted message, its NUL included.
constexpr uint32_t CONSOLE_MESSAGE_SIZE = 256;

// 0 when filtered out; else the formatted length, or -1 when the message
// was longer than 255 bytes and got cut.
int console_printf(const char *format, ...);

// The UTF-8 text, unformatted and unfiltered, as UTF-16 with CR LF line
// ends; bytes that are no valid UTF-8 go out as Latin-1.
void console_write_utf8(const char *text);

EFI_STATUS console_output_utf16(const CHAR16 *text);

// EFI_SUCCESS with the key when a key came first, EFI_TIMEOUT when the time
// ran out first, EFI_UNSUPPORTED without console input, else the firmware's
// failure. Leaves no event behind.
EFI_STATUS wait_for_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY *key);

#endif
