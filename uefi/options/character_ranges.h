// The character ranges the option parsers test, in one place: ASCII white
// space and decimal digits. Callers widen them where their own rule says so.
#ifndef VORNA_UEFI_CHARACTER_RANGES_H
#define VORNA_UEFI_CHARACTER_RANGES_H

#include <stdint.h>

// Tab to carriage return, and space.
constexpr bool is_ascii_space(uint32_t c)
{
    return (c >= '\t' && c <= '\r') || c == ' ';
}

constexpr bool is_decimal_digit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

#endif
