#include <stdarg.h>

#include "firmware/bounded_format.h"
#include "firmware/console.h"
#include "firmware/loader_globals.h"

namespace {

constexpr char LEVEL_MARKER = 0x01;

// Handed to the firmware once more than this many units are in it; a
// character adds at most two, so at most 127 units and the terminator are
// ever used.
constexpr uint32_t CONSOLE_CHUNK_UNITS = 125;
constexpr uint32_t CONSOLE_BUFFER_UNITS = 130;

uint32_t leading_ones(uint8_t byte)
{
    uint32_t count = 0;
    for (; byte & 0x80; byte = static_cast<uint8_t>(byte << 1))
        count++;
    return count;
}

// The code point of a valid 2- to 4-byte sequence at text, with its length
// in *length; otherwise the byte itself as Latin-1, length 1.
uint32_t decode_utf8(const uint8_t *text, uint32_t *length)
{
    uint32_t lead = text[0];
    uint32_t k = leading_ones(static_cast<uint8_t>(lead));
    *length = 1;
    if (k < 2 || k > 4)
        return lead;
    uint32_t code_point = lead & ((1u << (7 - k)) - 1);
    for (uint32_t i = 1; i < k; i++) {
        // Stops at the terminating NUL too.
        if ((text[i] & 0xC0) != 0x80)
            return lead;
        code_point = code_point * 64 + (text[i] & 0x3F);
    }
    uint32_t shortest = 1 + (code_point >= 0x80) + (code_point >= 0x800) + (code_point >= 0x10000);
    if (code_point >= 0x110000 || (code_point >= 0xD800 && code_point <= 0xDFFF) || k != shortest)
        return lead;
    *length = k;
    return code_point;
}

}  // namespace

EFI_STATUS console_output_utf16(const CHAR16 *text)
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = system_table->ConOut;
    return out->OutputString(out, text);
}

void console_write_utf8(const char *text)
{
    CHAR16 buffer[CONSOLE_BUFFER_UNITS];
    uint32_t units = 0;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
    while (*p != 0) {
        if (*p == '\n')
            buffer[units++] = u'\r';
        uint32_t length;
        uint32_t code_point = decode_utf8(p, &length);
        p += length;
        if (code_point <= 0xFFFF) {
            buffer[units++] = static_cast<CHAR16>(code_point);
        } else {
            buffer[units++] = static_cast<CHAR16>((code_point >> 10) + 0xD7C0);
            buffer[units++] = static_cast<CHAR16>((code_point & 0x3FF) + 0xDC00);
        }
        if (units > CONSOLE_CHUNK_UNITS || *p == 0) {
            buffer[units] = 0;
            console_output_utf16(buffer);
            units = 0;
        }
    }
}

int console_printf(const char *format, ...)
{
    bool marked = format[0] == LEVEL_MARKER;
    int32_t level = -1;
    if (marked && format[1] >= '0' && format[1] <= '7')
        level = format[1] - '0';
    if (static_cast<int32_t>(log_level) <= level)
        return 0;
    if (level != -1)
        console_write_utf8("EFI stub: ");
    if (level != -1 || (marked && format[1] == 'c'))
        format += 2;

    char message[CONSOLE_MESSAGE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);

    console_write_utf8(message);
    if (static_cast<uint32_t>(length) > CONSOLE_MESSAGE_SIZE - 1) {
        console_write_utf8("[Message truncated]\n");
        return -1;
    }
    return length;
}
