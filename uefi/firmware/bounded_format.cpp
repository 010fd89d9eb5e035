#include "firmware/bounded_format.h"

#include <stddef.h>
#include <string.h>

#include "firmware/efi_api.h"

namespace {

constexpr uint8_t FMT_ZERO_PAD = 0x01;
constexpr uint8_t FMT_SIGNED = 0x02;
constexpr uint8_t FMT_PLUS = 0x04;
constexpr uint8_t FMT_SPACE = 0x08;
constexpr uint8_t FMT_LEFT = 0x10;
constexpr uint8_t FMT_LOWER = 0x20;  // the ASCII case bit, ORed into hex digits
constexpr uint8_t FMT_ALT = 0x40;
constexpr uint8_t FMT_WIDE = 0x80;

constexpr char hex_digits[] = "0123456789ABCDEF";
constexpr char null_text[] = "(null)";
constexpr uint32_t NULL_TEXT_LENGTH = sizeof(null_text) - 1;

constexpr int32_t NO_LIMIT = 2147483647;

// Long enough for the octal form of a 64-bit value.
constexpr uint32_t DIGIT_AREA_SIZE = 22;

enum length_qualifier : uint8_t { QUAL_NONE, QUAL_HH, QUAL_H, QUAL_L, QUAL_LL };

struct output {
    char *buffer;
    uint32_t size;
    uint32_t pos;  // length of the whole text so far, past the size too
};

void put_byte(output &out, char c)
{
    if (out.pos < out.size)
        out.buffer[out.pos] = c;
    out.pos++;
}

// c from length up to width; nothing when length already reaches it.
void put_padding(output &out, char c, uint32_t width, uint32_t length)
{
    for (; length < width; length++)
        put_byte(out, c);
}

// A width less n, no less than 0: a field narrower than what goes in it
// gets no padding either way.
uint32_t narrowed(uint32_t width, uint32_t n)
{
    return width > n ? width - n : 0;
}

// A multi-byte character goes in whole or not at all, so that a cut never
// leaves part of a UTF-8 sequence behind.
void put_code_point(output &out, uint32_t code_point)
{
    if (code_point < 0x80) {
        put_byte(out, static_cast<char>(code_point));
        return;
    }
    uint32_t continuation = code_point < 0x800 ? 1 : code_point <= 0xFFFF ? 2 : 3;
    if (out.pos < out.size)
        out.buffer[out.pos] = 0;
    if (out.pos + 1 + continuation < out.size) {
        char *p = out.buffer + out.pos;
        p[0] = static_cast<char>((0x780u >> continuation) | (code_point >> (6 * continuation)));
        for (uint32_t i = 1; i <= continuation; i++)
            p[i] = static_cast<char>(0x80 | ((code_point >> (6 * (continuation - i))) & 0x3F));
    }
    out.pos += 1 + continuation;
}

bool is_high_surrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-8 bytes of the whole characters of text that fit in precision bytes.
uint32_t utf16_length(const CHAR16 *text, uint32_t precision)
{
    uint32_t n = 0;
    while (n < precision && *text != 0) {
        uint32_t unit = *text;
        uint32_t bytes = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (n + bytes > precision)
            break;
        if (is_high_surrogate(unit)) {
            // Left out when it would just fill the room: its partner may
            // make it four bytes.
            if (n + bytes == precision)
                break;
            if (is_low_surrogate(text[1])) {
                bytes = 4;
                text++;
            }
        }
        n += bytes;
        text++;
    }
    return n;
}

// Writes the characters of text that make up its first length UTF-8 bytes.
void put_utf16(output &out, const CHAR16 *text, uint32_t length)
{
    uint32_t done = 0;
    while (done < length) {
        // length is utf16_length's count of this same text, which ends before its NUL: no read goes past it.
        uint32_t code_point = *text++;  // NOLINT(clang-analyzer-core.uninitialized.Assign): see above
        if (is_low_surrogate(code_point)) {
            code_point = 0xFFFD;
        } else if (is_high_surrogate(code_point)) {
            if (is_low_surrogate(*text))
                code_point = (code_point << 10) + *text++ - 0x35FDC00;
            else
                code_point = 0xFFFD;
        }
        done += code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point <= 0xFFFF ? 3 : 4;
        put_code_point(out, code_point);
    }
}

// What one directive puts out: spaces, sign, prefix, zeros, body, spaces.
struct field {
    uint8_t flags;
    uint32_t width;   // already reduced by the sign and the prefix
    uint32_t length;  // h: the body with its leading zeros
    char sign;
    const char *bytes;   // the body as 8-bit text, or
    const CHAR16 *wide;  // as UTF-16 text (FMT_WIDE)
    uint32_t body_length;
};

void put_field(output &out, const field &f)
{
    if (!(f.flags & FMT_LEFT))
        put_padding(out, ' ', f.width, f.length);
    if (f.sign != 0)
        put_byte(out, f.sign);
    if (f.flags & FMT_ALT) {
        put_byte(out, '0');
        put_byte(out, static_cast<char>('X' | (f.flags & FMT_LOWER)));
    }
    if (f.flags & FMT_WIDE) {
        put_utf16(out, f.wide, f.body_length);
    } else {
        put_padding(out, '0', f.length, f.body_length);
        for (uint32_t i = 0; i < f.body_length; i++)
            put_byte(out, f.bytes[i]);
    }
    if (f.flags & FMT_LEFT)
        put_padding(out, ' ', f.width, f.length);
}

void put_utf16_field(output &out, uint8_t flags, uint32_t width, const CHAR16 *text, uint32_t precision)
{
    uint32_t length = utf16_length(text, precision);
    put_field(out, {static_cast<uint8_t>(flags | FMT_WIDE), width, length, 0, nullptr, text, length});
}

void put_text_field(output &out, uint8_t flags, uint32_t width, const char *text, uint32_t length)
{
    put_field(out, {flags, width, length, 0, text, nullptr, length});
}

// The 20 decimal digits of value, leading zeros included, ending at end.
// Base-10000 limbs with reciprocal multiplications: no division at all.
void emit_20_decimal_digits(char *end, uint64_t value)
{
    uint32_t q0 = static_cast<uint32_t>(value) & 0xFFFF;
    uint32_t q1 = static_cast<uint32_t>(value >> 16) & 0xFFFF;
    uint32_t q2 = static_cast<uint32_t>(value >> 32) & 0xFFFF;
    uint32_t q3 = static_cast<uint32_t>(value >> 48);
    // 2^16 = 6'5536, 2^32 = 42'9496'7296, 2^48 = 281'4749'7671'0656 in base 10000.
    uint32_t carry = emit_4_digits_div10000(end, q0 + 5536 * q1 + 7296 * q2 + 656 * q3);
    carry = emit_4_digits_div10000(end - 4, carry + 6 * q1 + 9496 * q2 + 7671 * q3);
    carry = emit_4_digits_div10000(end - 8, carry + 42 * q2 + 4749 * q3);
    carry = emit_4_digits_div10000(end - 12, carry + 281 * q3);
    emit_4_decimal_digits(end - 16, carry);
}

struct directive {
    uint8_t flags;
    uint32_t width;     // up to 2^31, from a '*' argument of INT32_MIN
    int32_t precision;  // -1: absent
    length_qualifier qualifier;
};

uint64_t fetch_integer(const directive &d, va_list *arguments)
{
    // A long long comes with its sign bits; a narrower value is widened
    // from its own width.
    if (d.qualifier == QUAL_LL)
        return va_arg(*arguments, unsigned long long);
    uint32_t value = va_arg(*arguments, unsigned int);
    bool is_signed = d.flags & FMT_SIGNED;
    if (d.qualifier == QUAL_HH)
        value = is_signed ? static_cast<uint32_t>(static_cast<int8_t>(value)) : static_cast<uint8_t>(value);
    else if (d.qualifier == QUAL_H)
        value = is_signed ? static_cast<uint32_t>(static_cast<int16_t>(value)) : static_cast<uint16_t>(value);
    if (is_signed)
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
    return value;
}

void format_integer(output &out, directive d, char conversion, va_list *arguments)
{
    uint32_t base = 16;
    switch (conversion) {
    case 'd':
    case 'i':
        d.flags = static_cast<uint8_t>((d.flags | FMT_SIGNED) & ~FMT_ALT);
        base = 10;
        break;
    case 'u':
        d.flags &= static_cast<uint8_t>(~FMT_ALT);
        base = 10;
        break;
    case 'o':
        base = 8;
        break;
    case 'x':
        d.flags |= FMT_LOWER;
        break;
    case 'p':
        if (d.precision < 0)
            d.precision = 8;
        d.flags |= FMT_LOWER;
        break;
    default:  // 'X'
        break;
    }

    uint64_t value;
    if (conversion == 'p')
        value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(*arguments, void *)));
    else
        value = fetch_integer(d, arguments);

    char sign = 0;
    if (d.flags & FMT_SIGNED) {
        if (static_cast<int64_t>(value) < 0) {
            value = 0 - value;
            sign = '-';
        } else if (d.flags & FMT_PLUS) {
            sign = '+';
        } else if (d.flags & FMT_SPACE) {
            sign = ' ';
        }
        if (sign != 0)
            d.width = narrowed(d.width, 1);
    }

    char digit_area[DIGIT_AREA_SIZE];
    char *end = digit_area + DIGIT_AREA_SIZE;
    char *digits = end;
    if (base == 16) {
        for (; value != 0; value >>= 4)
            *--digits = static_cast<char>(hex_digits[value & 0xF] | (d.flags & FMT_LOWER));
    } else if (base == 8) {
        for (; value != 0; value >>= 3)
            *--digits = static_cast<char>('0' + (value & 7));
    } else if (value != 0) {
        emit_20_decimal_digits(end, value);
        digits = end - 20;
        while (*digits == '0')
            digits++;
    }
    uint32_t digit_count = static_cast<uint32_t>(end - digits);

    uint32_t length = d.precision >= 0 ? static_cast<uint32_t>(d.precision) : 1;
    if (length < digit_count)
        length = digit_count;

    if (d.flags & FMT_ALT) {
        if (base == 8) {
            if (length == digit_count)
                length++;
            d.flags &= static_cast<uint8_t>(~FMT_ALT);
        } else if (length > 0) {
            d.width = narrowed(d.width, 2);
        } else {
            d.flags &= static_cast<uint8_t>(~FMT_ALT);
        }
    }

    if ((d.flags & FMT_ZERO_PAD) && length < d.width)
        length = d.width;

    put_field(out, {d.flags, d.width, length, sign, digits, nullptr, digit_count});
}

void format_string(output &out, directive d, va_list *arguments)
{
    uint32_t precision = d.precision < 0 ? NO_LIMIT : static_cast<uint32_t>(d.precision);
    uint8_t flags = d.flags & FMT_LEFT;
    const void *text = va_arg(*arguments, const void *);
    if (text != nullptr && d.qualifier == QUAL_L) {
        put_utf16_field(out, flags, d.width, static_cast<const CHAR16 *>(text), precision);
        return;
    }
    const char *bytes = static_cast<const char *>(text);
    uint32_t length;
    if (bytes == nullptr) {
        // "(null)" whole or not at all.
        bytes = null_text;
        length = precision > 5 ? NULL_TEXT_LENGTH : 0;
    } else {
        length = static_cast<uint32_t>(strnlen(bytes, precision));
    }
    put_text_field(out, flags, d.width, bytes, length);
}

void format_character(output &out, directive d, va_list *arguments)
{
    uint8_t flags = d.flags & FMT_LEFT;
    int argument = va_arg(*arguments, int);
    if (d.qualifier == QUAL_L) {
        const CHAR16 unit[2] = {static_cast<CHAR16>(argument), 0};
        put_utf16_field(out, flags, d.width, unit, NO_LIMIT);
    } else {
        char byte = static_cast<char>(argument);
        put_text_field(out, flags, d.width, &byte, 1);
    }
}

// One directive from the byte after '%'. False ends the formatting: the
// conversion byte is not one of ours.
bool format_directive(output &out, const char *&cursor, va_list *arguments)
{
    directive d = {0, 0, -1, QUAL_NONE};
    for (;; cursor++) {
        char c = *cursor;
        if (c == '-')
            d.flags |= FMT_LEFT;
        else if (c == '+')
            d.flags |= FMT_PLUS;
        else if (c == ' ')
            d.flags |= FMT_SPACE;
        else if (c == '#')
            d.flags |= FMT_ALT;
        else if (c == '0')
            d.flags |= FMT_ZERO_PAD;
        else
            break;
    }

    int32_t width = parse_field_number(&cursor, arguments);
    d.width = static_cast<uint32_t>(width);
    if (width < 0) {
        d.flags |= FMT_LEFT;
        d.width = 0u - d.width;
    }
    if (d.flags & FMT_LEFT)
        d.flags &= static_cast<uint8_t>(~FMT_ZERO_PAD);

    if (*cursor == '.') {
        cursor++;
        d.precision = parse_field_number(&cursor, arguments);
        if (d.precision >= 0)
            d.flags &= static_cast<uint8_t>(~FMT_ZERO_PAD);
        else
            d.precision = -1;
    }

    if (*cursor == 'h') {
        cursor++;
        d.qualifier = QUAL_H;
        if (*cursor == 'h') {
            cursor++;
            d.qualifier = QUAL_HH;
        }
    } else if (*cursor == 'l') {
        cursor++;
        d.qualifier = QUAL_L;
        if (*cursor == 'l') {
            cursor++;
            d.qualifier = QUAL_LL;
        }
    }

    char conversion = *cursor;
    switch (conversion) {
    case 'c':
        format_character(out, d, arguments);
        break;
    case 's':
        format_string(out, d, arguments);
        break;
    case 'd':
    case 'i':
    case 'o':
    case 'p':
    case 'u':
    case 'x':
    case 'X':
        format_integer(out, d, conversion, arguments);
        break;
    default:
        return false;
    }
    cursor++;
    return true;
}

}  // namespace

int32_t parse_field_number(const char **cursor, va_list *arguments)
{
    const char *p = *cursor;
    if (*p == '*') {
        *cursor = p + 1;
        return va_arg(*arguments, int);
    }
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    *cursor = p;
    return static_cast<int32_t>(value);
}

void emit_4_decimal_digits(char *end, uint32_t value)
{
    // (v * 0xCCD) >> 15 equals v / 10 for every v up to 16,388.
    for (int i = 1; i <= 3; i++) {
        uint32_t quotient = (value * 0xCCD) >> 15;
        end[-i] = static_cast<char>('0' + value - 10 * quotient);
        value = quotient;
    }
    end[-4] = static_cast<char>('0' + value);
}

uint32_t emit_4_digits_div10000(char *end, uint32_t value)
{
    uint32_t quotient = static_cast<uint32_t>((static_cast<uint64_t>(value) * 0x346DC5D7u) >> 43);
    emit_4_decimal_digits(end, value - 10000 * quotient);
    return quotient;
}

int vsnprintf(char *buffer, uint32_t size, const char *format, va_list arguments)
{
    output out = {buffer, size, 0};
    va_list ap;
    va_copy(ap, arguments);
    const char *p = format;
    while (*p != 0) {
        if (*p != '%') {
            put_byte(out, *p++);
        } else if (p[1] == '%') {
            put_byte(out, '%');
            p += 2;
        } else {
            p++;
            if (!format_directive(out, p, &ap))
                break;
        }
    }
    va_end(ap);
    if (size != 0)
        buffer[out.pos < size - 1 ? out.pos : size - 1] = 0;
    return static_cast<int>(out.pos);
}

int snprintf(char *buffer, uint32_t size, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}
