// The loader's own bounded formatter: 8-bit text into a caller's buffer,
// never a byte at or beyond its size, the full length as the result.
// Conversions c, d, i, o, p, s, u, x, X with flags, width, precision and the
// qualifiers hh, h, l (32 bits) and ll; %ls and %lc take UTF-16 and write
// UTF-8. Any other conversion ends the formatting.
#ifndef VORNA_UEFI_BOUNDED_FORMAT_H
#define VORNA_UEFI_BOUNDED_FORMAT_H

#include <stdarg.h>
#include <stdint.h>

int vsnprintf(char *buffer, uint32_t size, const char *format, va_list arguments);
int snprintf(char *buffer, uint32_t size, const char *format, ...);

// A width or precision at the cursor: decimal digits, or '*' taking the next
// int argument; 0 (cursor unmoved) when neither.
int32_t parse_field_number(const char **cursor, va_list *arguments);

// Writes the four decimal digits of value (below 10000) to end[-4] .. end[-1].
void emit_4_decimal_digits(char *end, uint32_t value);

// Writes value mod 10000 as four digits to end[-4] .. end[-1] and returns
// value / 10000; exact for value below 1,128,869,999.
uint32_t emit_4_digits_div10000(char *end, uint32_t value);

#endif
