/*
 * Reads integers from the front of a NUL-terminated string, with one digit loop, parse_digits,
 * behind every entry point. parse_unsigned_number drops its overflow flag, parse_u32_number
 * returns it inverted, and the signed, option and size parsers build on parse_unsigned_number.
 * Progress is reported through the end pointer, which is also how parse_option_int tells a missing
 * number from a zero. parse_option_int_list repeats that call and expands ranges itself.
 */
#include "options/number_parsers.h"

#include "options/character_ranges.h"

namespace {

constexpr int NOT_A_DIGIT = -1;

// '0'-'9' and the hexadecimal letters of either case.
int digit_value(char c)
{
    uint8_t byte = static_cast<uint8_t>(c);
    if (is_decimal_digit(byte))
        return byte - '0';
    uint8_t lower = byte | 0x20;  // the ASCII case bit
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return NOT_A_DIGIT;
}

bool is_hex_prefix(const char *text)
{
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// parse_unsigned_number's work; *wide is set once the value has passed 32
// bits, which no later wrap of the 64-bit sum undoes.
uint64_t parse_digits(const char *text, const char **end, uint32_t base, bool *wide)
{
    if (base == 0) {
        // The digit after the prefix is required here: "0xg" falls through to base 8, gives 0 and
        // stops at the x. With an explicit base 16 the prefix is skipped even when no digit
        // follows.
        if (is_hex_prefix(text) && digit_value(text[2]) != NOT_A_DIGIT) {
            text += 2;
            base = 16;
        } else if (text[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    } else if (base == 16 && is_hex_prefix(text)) {
        text += 2;
    }

    uint64_t value = 0;
    for (;; text++) {
        int digit = digit_value(*text);
        if (digit == NOT_A_DIGIT || static_cast<uint32_t>(digit) >= base)
            break;
        value = value * base + static_cast<uint32_t>(digit);
        // Tested after each digit, before a wrap can hide it: a value still within 32 bits grows
        // to less than 2^36 in one base 16 step.
        if (value > UINT32_MAX)
            *wide = true;
    }
    if (end != nullptr)
        *end = text;
    return value;
}

}  // namespace

uint64_t parse_unsigned_number(const char *text, const char **end, uint32_t base)
{
    bool wide = false;
    return parse_digits(text, end, base, &wide);
}

bool parse_u32_number(const char *text, const char **end, uint32_t base, uint32_t *value)
{
    bool wide = false;
    *value = static_cast<uint32_t>(parse_digits(text, end, base, &wide));
    return !wide;
}

int32_t parse_signed_number(const char *text, const char **end, uint32_t base)
{
    if (*text == '-')
        return static_cast<int32_t>(0u - static_cast<uint32_t>(parse_unsigned_number(text + 1, end, base)));
    return static_cast<int32_t>(static_cast<uint32_t>(parse_unsigned_number(text, end, base)));
}

int parse_option_int(const char **text, int32_t *value)
{
    const char *digits = *text;
    if (digits == nullptr || *digits == 0)
        return OPTION_INT_NONE;
    bool negative = *digits == '-';
    if (negative)
        digits++;
    uint32_t number = static_cast<uint32_t>(parse_unsigned_number(digits, text, 0));
    if (negative)
        number = 0u - number;
    // Written even when no digit follows, so a lone '-' stores 0 and still returns
    // OPTION_INT_NONE, with *text past the sign.
    if (value != nullptr)
        *value = static_cast<int32_t>(number);
    if (*text == digits)
        return OPTION_INT_NONE;
    if (**text == ',') {
        (*text)++;
        return OPTION_INT_COMMA;
    }
    if (**text == '-')
        return OPTION_INT_RANGE;
    return OPTION_INT_LAST;
}

const char *parse_option_int_list(const char *text, int32_t n, int32_t *ints)
{
    // 64 bits: a long range must not wrap the index.
    int64_t next = 1;
    while (n == 0 || next < n) {
        int32_t *slot = n == 0 ? &ints[0] : &ints[next];
        int result = parse_option_int(&text, slot);
        if (result == OPTION_INT_NONE)
            break;
        if (result != OPTION_INT_RANGE) {
            next++;
            if (result == OPTION_INT_LAST)
                break;
            continue;
        }

        // A range a-b: a is in the slot; store a .. b-1 from there on, and let
        // the next round parse b as an ordinary number.
        int32_t first = *slot;
        // Only peeks at b to get the span. For "1-3" the slot holds 1 and the span is 2, so 1 and
        // 2 go to ints[1] and ints[2]; the next round puts 3 in ints[3] and the count ends at 3.
        int32_t last = parse_signed_number(text + 1, nullptr, 0);
        text++;
        // A descending range ends the list, and its first number stays uncounted because next has
        // not moved.
        if (last < first)
            break;
        int64_t span = static_cast<int64_t>(last) - first;
        if (n != 0) {
            int64_t room = n - next;
            int64_t stored = span < room ? span : room;
            for (int64_t k = 0; k < stored; k++)
                ints[next + k] = static_cast<int32_t>(first + k);
            if (span > room) {
                next = n;
                break;
            }
        }
        next += span;
    }
    int64_t count = next - 1;
    // Only counting with n = 0 can pass INT32_MAX, since otherwise next stays at most n.
    ints[0] = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    return text;
}

uint64_t parse_size_with_suffix(const char *text, const char **end)
{
    const char *position;
    // Hexadecimal digits win over the suffix: "0x1E" is 30, while "1E" is 1 shifted by 60.
    uint64_t value = parse_unsigned_number(text, &position, 0);
    uint32_t shift = 0;
    switch (*position) {
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    case 'T':
    case 't':
        shift = 40;
        break;
    case 'P':
    case 'p':
        shift = 50;
        break;
    case 'E':
    case 'e':
        shift = 60;
        break;
    default:
        break;
    }
    if (shift != 0) {
        value <<= shift;
        position++;
    }
    if (end != nullptr)
        *end = position;
    return value;
}
