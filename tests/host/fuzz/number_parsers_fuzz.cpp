// libFuzzer target: the number and list parsers on arbitrary texts, bases
// and list sizes, against models written from their rules (base choice,
// digits of either case, wrapping arithmetic, the '-' and ',' of list
// elements, inclusive ranges, the size suffixes). The list gets exactly its
// n slots, so that the sanitizer reports a write outside them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_firmware.h"
#include "options/number_parsers.h"

namespace {

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint64_t unsigned_model(const char *t, const char **end, uint32_t base)
{
    if (base == 0) {
        if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && digit_value(t[2]) >= 0) {
            t += 2;
            base = 16;
        } else {
            base = t[0] == '0' ? 8 : 10;
        }
    } else if (base == 16 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t += 2;
    }
    uint64_t value = 0;
    while (digit_value(*t) >= 0 && static_cast<uint32_t>(digit_value(*t)) < base)
        value = value * base + digit_value(*t++);
    *end = t;
    return value;
}

int32_t signed_model(const char *t, const char **end, uint32_t base)
{
    if (*t == '-')
        return static_cast<int32_t>(0u - static_cast<uint32_t>(unsigned_model(t + 1, end, base)));
    return static_cast<int32_t>(unsigned_model(t, end, base));
}

// One list element: an optional '-', a number in base 0, then ',' (taken),
// '-' (left) or anything else. The value is written even without digits.
int option_int_model(const char **text, int32_t *value)
{
    if (*text == nullptr || **text == 0)
        return OPTION_INT_NONE;
    bool negative = **text == '-';
    const char *digits = *text + negative;
    uint32_t number = static_cast<uint32_t>(unsigned_model(digits, text, 0));
    *value = static_cast<int32_t>(negative ? 0u - number : number);
    if (*text == digits)
        return OPTION_INT_NONE;
    if (**text == ',') {
        (*text)++;
        return OPTION_INT_COMMA;
    }
    return **text == '-' ? OPTION_INT_RANGE : OPTION_INT_LAST;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t base = data[0] % 40;
    const int32_t n = data[1] % 33;
    std::vector<char> text(data + 2, data + size);
    text.push_back(0);
    const char *t = text.data();
    const char *text_end = t + std::strlen(t);

    const char *end = nullptr, *model_end = nullptr;
    FUZZ_CHECK(parse_unsigned_number(t, &end, base) == unsigned_model(t, &model_end, base));
    FUZZ_CHECK(end == model_end);
    FUZZ_CHECK(parse_signed_number(t, &end, base) == signed_model(t, &model_end, base));
    FUZZ_CHECK(end == model_end);

    uint64_t size_value = unsigned_model(t, &model_end, 0);
    static const char suffixes[] = "KMGTPE";
    for (int i = 0; i < 6; i++) {
        if ((*model_end | 0x20) == (suffixes[i] | 0x20)) {
            size_value <<= 10 * (i + 1);
            model_end++;
            break;
        }
    }
    FUZZ_CHECK(parse_size_with_suffix(t, &end) == size_value);
    FUZZ_CHECK(end == model_end);

    // One element, as the list reads it.
    const char *cursor = t, *model_cursor = t;
    int32_t value = 0x5A5A5A5A, model_value = 0x5A5A5A5A;
    int result = parse_option_int(&cursor, &value);
    int model_result = option_int_model(&model_cursor, &model_value);
    FUZZ_CHECK(result == model_result);
    FUZZ_CHECK(cursor == model_cursor);
    FUZZ_CHECK(value == model_value);

    // The whole list: exactly n slots (one for a count-only call).
    std::vector<int32_t> ints(n == 0 ? 1 : n, 0x77777777);
    const char *stopped = parse_option_int_list(t, n, ints.data());
    FUZZ_CHECK(stopped >= t && stopped <= text_end);

    // The model's list, as long as every range fits the room.
    std::vector<int32_t> model(n == 0 ? 1 : n, 0x77777777);
    const char *p = t;
    int64_t i = 1;
    bool overflowed = false;
    while (n == 0 || i < n) {
        int32_t *slot = n == 0 ? &model[0] : &model[i];
        int r = option_int_model(&p, slot);
        if (r == OPTION_INT_NONE)
            break;
        if (r != OPTION_INT_RANGE) {
            i++;
            if (r == OPTION_INT_LAST)
                break;
            continue;
        }
        int32_t a = *slot;
        p++;
        const char *ignored;
        int32_t b = signed_model(p, &ignored, 0);
        if (b < a)
            break;
        int64_t span = int64_t{b} - a;
        if (n != 0 && span > n - i) {
            overflowed = true;
            for (int64_t k = 0; k < n - i; k++)
                model[i + k] = static_cast<int32_t>(a + k);
            break;
        }
        for (int64_t k = 0; n != 0 && k < span; k++)
            model[i + k] = static_cast<int32_t>(a + k);
        i += span;
    }
    if (!overflowed) {
        model[0] = static_cast<int32_t>(i - 1 > INT32_MAX ? INT32_MAX : i - 1);
        FUZZ_CHECK(ints == model);
        FUZZ_CHECK(stopped == p);
    } else {
        // Only the values that fit are stored; the count is the
        // implementer's choice.
        FUZZ_CHECK(std::equal(ints.begin() + 1, ints.end(), model.begin() + 1));
    }
    return 0;
}
