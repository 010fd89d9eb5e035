// libFuzzer target: the bounded formatter on arbitrary formats with
// arguments of the types the formats take, into buffers of exactly their
// size (the sanitizer reports any byte written at or past it). Checked:
// the result is the whole text's length whatever the size; a cut text is a
// NUL-terminated prefix that loses at most one multi-byte character; where
// the C library's rules are the same (integer conversions without '#',
// 8-bit strings without '0'), the text is the library's.
//
// The arguments are laid out as the i386 calling convention passes them
// (the host tests are 32-bit): 4-byte slots, two for a long long, which a
// va_list walks.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "firmware/bounded_format.h"
#include "fuzz_check.h"
#include "reference_format.h"

static_assert(sizeof(va_list) == sizeof(char *), "va_list must be a plain pointer (i386)");

namespace {

constexpr int MAX_FORMAT = 96;
constexpr int MAX_SLOTS = 64;
constexpr int MAX_STRINGS = 16;

struct Input {
    const uint8_t *data;
    size_t size;
    size_t pos;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++)
            w = w << 8 | byte();
        return w;
    }
};

struct Arguments {
    uint32_t slots[MAX_SLOTS];
    int count = 0;
    void *owned[MAX_STRINGS];
    int strings = 0;
    bool room(int n) const { return count + n <= MAX_SLOTS; }
    void add(uint32_t v) { slots[count++] = v; }
    ~Arguments()
    {
        for (int i = 0; i < strings; i++)
            std::free(owned[i]);
    }
};

// An 8-bit or UTF-16 string of its exact size from the input, or NULL.
uint32_t string_argument(Input &in, Arguments &args, bool wide)
{
    uint8_t length = in.byte() % 24;
    if (length == 23 || args.strings == MAX_STRINGS)
        return 0;
    size_t unit = wide ? 2 : 1;
    uint8_t *s = static_cast<uint8_t *>(std::malloc((length + 1) * unit));
    for (size_t i = 0; i < length * unit; i++)
        s[i] = in.byte();
    std::memset(s + length * unit, 0, unit);
    args.owned[args.strings++] = s;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s));
}

// Walks the format as the formatter will, giving each directive the
// arguments it takes. false when the input is not worth formatting (very
// long widths only cost time). *same_as_c: whether the C library's rules
// give the same text.
bool make_arguments(const char *format, Input &in, Arguments &args, bool *same_as_c)
{
    *same_as_c = true;
    for (const char *p = format; *p;) {
        if (*p++ != '%')
            continue;
        if (*p == '%') {
            p++;
            continue;
        }
        bool alt = false, zero = false;
        while (*p && std::strchr("-+ #0", *p)) {
            alt |= *p == '#';
            zero |= *p == '0';
            p++;
        }
        for (int field = 0; field < 2; field++) {
            if (field == 1) {
                if (*p != '.')
                    break;
                p++;
            }
            if (*p == '*') {
                p++;
                if (!args.room(1))
                    return false;
                args.add(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(in.byte())) % 48));
            } else {
                int digits = 0;
                while (*p >= '0' && *p <= '9') {
                    p++;
                    if (++digits > 3)
                        return false;
                }
            }
        }
        char qualifier = 0;
        int letters = 0;
        if (*p == 'h' || *p == 'l') {
            qualifier = *p++;
            letters = 1;
            if (*p == qualifier) {
                p++;
                letters = 2;
            }
        }
        char conversion = *p ? *p++ : 0;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (!args.room(2))
                return false;
            args.add(in.word());
            if (qualifier == 'l' && letters == 2)
                args.add(in.word());
            *same_as_c &= !alt;
            break;
        case 'c':
            if (!args.room(1))
                return false;
            args.add(in.word());
            *same_as_c = false;
            break;
        case 'p':
            if (!args.room(1))
                return false;
            args.add(in.word());
            *same_as_c = false;
            break;
        case 's': {
            if (!args.room(1))
                return false;
            bool wide = qualifier == 'l' && letters == 1;
            args.add(string_argument(in, args, wide));
            *same_as_c &= qualifier == 0 && !zero;
            break;
        }
        default:
            // The formatting ends here; the C library would go on.
            *same_as_c = false;
            return true;
        }
    }
    return true;
}

int format(char *buffer, uint32_t size, const char *text, const Arguments &args)
{
    va_list list;
    list = reinterpret_cast<char *>(const_cast<uint32_t *>(args.slots));
    return vsnprintf(buffer, size, text, list);
}

void check_size(const char *text, const Arguments &args, const char *full, int length, uint32_t size)
{
    // Exactly size bytes, filled with a byte the text's own bytes may also
    // hold: only the rules below tell written from untouched.
    constexpr char FILL = '\x7e';
    char *buffer = static_cast<char *>(std::malloc(size));
    std::memset(buffer, FILL, size);
    FUZZ_CHECK(format(buffer, size, text, args) == length);
    uint32_t end = static_cast<uint32_t>(length) < size - 1 ? length : size - 1;
    FUZZ_CHECK(buffer[end] == 0);
    uint32_t kept = static_cast<uint32_t>(std::strlen(buffer));
    uint32_t first_nul = static_cast<uint32_t>(std::strlen(full));
    uint32_t longest = first_nul < end ? first_nul : end;
    FUZZ_CHECK(kept <= longest);
    FUZZ_CHECK(kept + 3 >= longest);  // a cut UTF-8 character has at most 4 bytes
    FUZZ_CHECK(std::memcmp(buffer, full, kept) == 0);
    for (uint32_t i = kept; i < end; i++)
        FUZZ_CHECK(buffer[i] == full[i] || buffer[i] == 0 || buffer[i] == FILL);
    std::free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char text[MAX_FORMAT + 1];
    size_t n = 0;
    while (n < size && n < MAX_FORMAT && data[n] != 0)
        n++;
    std::memcpy(text, data, n);
    text[n] = 0;
    Input in{data, size, n + 1};
    Arguments args;
    bool same_as_c;
    if (!make_arguments(text, in, args, &same_as_c))
        return 0;

    // Size 0 writes nothing, and the buffer may be NULL.
    int length = format(nullptr, 0, text, args);
    FUZZ_CHECK(length >= 0);
    char *full = static_cast<char *>(std::malloc(length + 1));
    FUZZ_CHECK(format(full, length + 1, text, args) == length);
    FUZZ_CHECK(full[length] == 0);

    if (same_as_c) {
        char *reference = static_cast<char *>(std::malloc(length + 1));
        va_list list;
        list = reinterpret_cast<char *>(args.slots);
        FUZZ_CHECK(reference_vsnprintf(reference, length + 1, text, list) == length);
        FUZZ_CHECK(std::memcmp(reference, full, length + 1) == 0);
        std::free(reference);
    }

    for (uint32_t cut = 1; cut <= static_cast<uint32_t>(length) + 1 && cut <= 48; cut++)
        check_size(text, args, full, length, cut);
    if (length > 48)
        check_size(text, args, full, length, length);
    std::free(full);
    return 0;
}
