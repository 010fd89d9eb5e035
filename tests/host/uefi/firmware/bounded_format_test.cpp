/*
 * Checks loader_snprintf against exact results and against the host's snprintf. A table binds each
 * format and its arguments in a closure, and one loop runs the rows in a guarded buffer and
 * compares text, terminator and returned length. The random test builds a directive, formats it
 * with both functions through the same helper and compares length and text. The table also covers
 * what the random test leaves out, such as %p and UTF-16 text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "loader_snprintf.h"

namespace {

// Not zero, so a stray terminator behind the buffer shows as clearly as a stray character.
constexpr unsigned char CANARY = 0xCC;
constexpr uint32_t CANARY_BYTES = 16;

using namespace std::string_literals;

struct FormatCase {
    const char *format;  // shown on failure; the call below uses it
    // The rows differ in argument types, so the arguments are bound here and the test supplies
    // just buffer and size.
    std::function<int(char *, uint32_t)> call;
    uint32_t size;
    // A std::string because one row has a NUL inside its text, which a plain C string would end
    // at.
    std::string expected;  // the stored text, up to the NUL that ends it
    // Length of the whole text without its NUL, even when size cuts it: "abc" in 2 bytes stores
    // "a" and returns 3.
    int result;
};

// The lambda captures nothing, so a row's arguments have to be constants or objects at namespace
// scope, as the arrays below are.
#define CALL(...) [](char *buffer, uint32_t size) { return loader_snprintf(buffer, size, __VA_ARGS__); }
// The ## is a GNU extension that drops the comma before an empty argument list, for rows with a
// format and nothing else.
#define ROW(size, expected, result, format, ...)                                                                       \
    FormatCase                                                                                                         \
    {                                                                                                                  \
        format, CALL(format, ##__VA_ARGS__), size, expected, result                                                    \
    }

// Two, three and one bytes in UTF-8, six in all.
const char16_t e_acute_euro_a[] = {0x00E9, 0x20AC, 0x0041, 0};
// One surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
const char16_t smiley[] = {0xD83D, 0xDE00, 0};
const char16_t lone_low[] = {0xDE00, 0};
// The high surrogate without a partner becomes U+FFFD in three bytes, and the unit after it is
// still converted: 3 + 1 = 4.
const char16_t high_then_a[] = {0xD83D, u'A', 0};
// With precision 4 the row expects just the first A, although 1 + 3 bytes would fill the precision
// exactly; with precision 5 the replacement and the last A both appear.
const char16_t a_high_a[] = {u'A', 0xD83D, u'A', 0};
const char16_t e_acute[] = {0x00E9, 0};
// Needs 1 + 2 bytes and a NUL, so size 4 holds it all and size 3 stores the a alone, still
// returning 3.
const char16_t a_e_acute[] = {u'a', 0x00E9, 0};
// No NUL follows, so the precision of 3 has to stop the read before a fourth byte.
const char unterminated[3] = {'a', 'b', 'c'};

// Some rows show how two rules meet. A precision cancels the 0 flag, so %08.3d puts blanks before
// 007, but a negative one from '*' counts as absent, so %0*.*d with 6 and -1 gives 000042. In
// %#.5o the precision already supplies the leading zero and # adds no other. A NULL string prints
// "(null)" when the precision has room for all six characters, and nothing when it has not.
const std::vector<FormatCase> &format_cases()
{
    static const std::vector<FormatCase> cases = {
        // Bounded store, full length returned.
        ROW(2, "a", 3, "abc"),
        ROW(0, "", 3, "abc"),
        ROW(4, "abc", 3, "abc"),
        ROW(6, "12345", 10, "%d", 1234567890),
        // Zero values.
        ROW(64, "0x0", 3, "%#x", 0),
        ROW(64, "", 0, "%#.0x", 0),
        ROW(64, "", 0, "%.0x", 0),
        ROW(64, "0", 1, "%#o", 0),
        ROW(64, "0", 1, "%#.0o", 0),
        ROW(64, "0", 1, "%o", 0),
        ROW(64, "", 0, "%.0o", 0),
        ROW(64, "0", 1, "%d", 0),
        ROW(64, "     ", 5, "%5.0d", 0),
        // Flag interplay.
        ROW(64, "010", 3, "%#o", 8),
        ROW(64, "00010", 5, "%#.5o", 8),
        ROW(64, "  010", 5, "%#5o", 8),
        ROW(64, "0x0000001f", 10, "%#010x", 31),
        ROW(64, "      0x1f", 10, "%#10x", 31),
        ROW(64, "0x1f      ", 10, "%-#10x", 31),
        ROW(64, "0X1F", 4, "%#X", 31),
        ROW(64, "007", 3, "%.3d", 7),
        ROW(64, "     007", 8, "%08.3d", 7),
        ROW(64, "7       ", 8, "%-08d", 7),
        ROW(64, "+0005", 5, "%+05d", 5),
        ROW(64, "   +5", 5, "%+5d", 5),
        ROW(64, "+5   ", 5, "%-+5d", 5),
        ROW(64, " 5", 2, "% d", 5),
        ROW(64, "+5", 2, "%+ d", 5),
        ROW(64, "5", 1, "%+u", 5),
        ROW(64, "5", 1, "% x", 5),
        ROW(64, "-0042", 5, "%05d", -42),
        // Signed and sized values; l is 32 bits.
        ROW(64, "-42", 3, "%d", -42),
        ROW(64, "-1", 2, "%hhd", 255),
        ROW(64, "255", 3, "%hhu", 511),
        ROW(64, "1", 1, "%hu", 65537),
        ROW(64, "abc", 3, "%hx", 0x100abc),
        ROW(64, "-32768", 6, "%hi", 0x8000),
        ROW(64, "deadbeef 5", 10, "%lx %d", 0xdeadbeefu, 5),
        ROW(64, "4294967295", 10, "%lu", 0xffffffffu),
        ROW(64, "-2147483648", 11, "%ld", INT32_MIN),
        ROW(64, "18446744073709551615", 20, "%llu", UINT64_MAX),
        ROW(64, "f000000000000001", 16, "%llx", 0xf000000000000001ull),
        ROW(64, "-9223372036854775808", 20, "%lld", INT64_MIN),
        ROW(64, "1777777777777777777777", 22, "%llo", UINT64_MAX),
        ROW(64, "10000000000000000 7", 19, "%llu %d", 10000000000000000ull, 7),
        ROW(64, "65536 4294967296 281474976710656", 32, "%llu %llu %llu", 1ull << 16, 1ull << 32, 1ull << 48),
        // Pointers.
        ROW(64, "00000012", 8, "%p", reinterpret_cast<void *>(18)),
        ROW(64, "0x00000012", 10, "%#p", reinterpret_cast<void *>(18)),
        ROW(64, "            00000abc", 20, "%20p", reinterpret_cast<void *>(2748)),
        ROW(64, "0000000000000000abcd", 20, "%020p", reinterpret_cast<void *>(0xabcd)),
        ROW(64, "ffffffff", 8, "%+p", reinterpret_cast<void *>(0xffffffffu)),
        // '*' arguments.
        ROW(64, "42   ", 5, "%*d", -5, 42),
        ROW(64, "   42", 5, "%*d", 5, 42),
        ROW(64, "42", 2, "%.*d", -1, 42),
        ROW(64, "000042", 6, "%0*.*d", 6, -1, 42),
        ROW(64, "  00042", 7, "%*.*d", 7, 5, 42),
        // Strings, NULL ones and bounded reads.
        ROW(64, "(null)", 6, "%s", static_cast<char *>(nullptr)),
        ROW(64, "", 0, "%.5s", static_cast<char *>(nullptr)),
        ROW(64, "(null)", 6, "%.6s", static_cast<char *>(nullptr)),
        ROW(64, "    (null)", 10, "%10s", static_cast<char *>(nullptr)),
        ROW(64, "(null)", 6, "%ls", static_cast<char16_t *>(nullptr)),
        ROW(64, "", 0, "%.3ls", static_cast<char16_t *>(nullptr)),
        ROW(64, "abc", 3, "%.3s", unterminated),
        ROW(64, "ab   |", 6, "%-5s|", "ab"),
        ROW(64, "   ab", 5, "%05s", "ab"),
        ROW(64, "ab", 2, "%hhs", "ab"),
        // Characters.
        ROW(64, "    D", 5, "%05c", 'D'),
        ROW(64, "A", 1, "%.0c", 'A'),
        ROW(64, "a\0b"s, 3, "a%cb", 0),
        ROW(64, "x   ", 4, "%-4lc", u'x'),
        ROW(64, "", 0, "%lc", 0),
        ROW(64, "\xEF\xBF\xBD", 3, "%lc", 0xD83D),
        ROW(64, "A", 1, "%lc", 0x10041),
        // Conversions outside the table end the formatting.
        ROW(64, "ab", 2, "ab%qcd"),
        ROW(64, "ab", 2, "ab%"),
        ROW(64, "1", 1, "%d%n%d", 1, 2),
        ROW(64, "ab%cd", 5, "ab%%cd"),
        ROW(64, "", 0, "%5%"),
        ROW(64, "x", 1, "x%hld", 5),
        ROW(64, "x", 1, "x%lhd", 5),
        ROW(64, "", 0, "%f", 1.0),
        // UTF-16 text as UTF-8.
        ROW(64,
            "\xC3\xA9\xE2\x82\xAC"
            "A",
            6, "%ls", e_acute_euro_a),
        ROW(64, "\xF0\x9F\x98\x80", 4, "%ls", smiley),
        ROW(64, "\xEF\xBF\xBD", 3, "%ls", lone_low),
        ROW(64,
            "\xEF\xBF\xBD"
            "A",
            4, "%ls", high_then_a),
        ROW(64, "   \xC3\xA9", 5, "%5ls", e_acute),
        ROW(64, "\xC3\xA9|", 3, "%-2ls|", e_acute),
        // A precision counts bytes and takes whole characters only.
        ROW(64, "\xF0\x9F\x98\x80", 4, "%.4ls", smiley),
        ROW(64, "", 0, "%.3ls", smiley),
        ROW(64, "A", 1, "%.4ls", a_high_a),
        ROW(64,
            "A\xEF\xBF\xBD"
            "A",
            5, "%.5ls", a_high_a),
        ROW(64, "", 0, "%.1ls", e_acute),
        ROW(64, "\xC3\xA9", 2, "%.*ls", 2, e_acute_euro_a),
        // A multi-byte character is stored whole or not at all.
        ROW(3, "a", 3, "%ls", a_e_acute),
        ROW(4, "a\xC3\xA9", 3, "%ls", a_e_acute),
        ROW(4, "", 4, "%ls", smiley),
        ROW(5, "\xF0\x9F\x98\x80", 4, "%ls", smiley),
    };
    return cases;
}

TEST(BoundedFormat, Table)
{
    for (const FormatCase &c : format_cases()) {
        SCOPED_TRACE(testing::Message() << "format \"" << c.format << "\", size " << c.size);
        // The function is told c.size, so the 16 bytes after that must keep their canary; with
        // size 0 that is the whole buffer.
        std::vector<unsigned char> buffer(c.size + CANARY_BYTES, CANARY);
        int result = c.call(reinterpret_cast<char *>(buffer.data()), c.size);
        EXPECT_EQ(result, c.result);

        if (c.size == 0) {
            for (unsigned char byte : buffer)
                EXPECT_EQ(byte, CANARY);
            continue;
        }
        ASSERT_LT(c.expected.size(), c.size);
        // Takes the length from the row, not from a NUL, so text with a NUL inside is compared in
        // full.
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.expected.size()], 0);
        // Where a cut at a plain byte count would put the NUL. When a multi-byte character is
        // dropped, this lies behind the end of the text: size 3 with result 3 gives 2, while the
        // text "a" ends at 1, and both bytes must be zero.
        uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(result), c.size - 1);
        EXPECT_EQ(buffer[end], 0);
        for (uint32_t i = c.size; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], CANARY) << "byte " << i << " behind the buffer";
    }
}

TEST(BoundedFormat, SizeZeroAcceptsANullBuffer)
{
    // Nothing is stored, yet the length still counts abc, the dash and 12345: 3 + 1 + 5.
    EXPECT_EQ(loader_snprintf(nullptr, 0, "%s-%d", "abc", 12345), 9);
}

// Directives from the subset where the host's formatter means the same:
// no %p, no '#' on decimal or on a zero hex value, no '0' on strings.
struct RandomDirective {
    std::string format;
    char conversion;
    std::string qualifier;
    // Ignored for s, which prints a fixed text.
    long long value;
    int star_width;
    bool uses_star;
};

// Draws from the generator in sequence, so adding or moving a pick changes the directives that
// follow for the same seed.
RandomDirective random_directive(std::mt19937 &random)
{
    // The pick(8) and pick(5) below are the lengths of these two lists and have to follow a change
    // in them.
    static const char conversions[] = "diouxXsc";
    static const char *const qualifiers[] = {"", "hh", "h", "l", "ll"};
    auto pick = [&](int n) { return static_cast<int>(random() % n); };

    RandomDirective d{};
    d.conversion = conversions[pick(8)];
    bool integer = d.conversion != 's' && d.conversion != 'c';
    // No l for s or c: the host reads %ls as wchar_t text, the loader as UTF-16.
    d.qualifier = integer ? qualifiers[pick(5)] : "";
    // clang-format off
    switch (pick(6)) {
    // Zero gets a case of its own because it meets the special rules for precision 0 and '#'.
    // Draws 4 and 5 fill all 64 bits, so the narrower qualifiers have bits to drop.
    case 0: d.value = 0; break;
    case 1: d.value = pick(10); break;
    case 2: d.value = -pick(1000); break;
    case 3: d.value = static_cast<int32_t>(random()); break;
    default: d.value = static_cast<long long>((uint64_t{random()} << 32) | random()); break;
    }
    // clang-format on
    if (d.conversion == 'c')
        d.value = 32 + pick(95);

    // The value as the conversion sees it.
    uint64_t converted = d.qualifier == "hh"   ? static_cast<uint8_t>(d.value)
                         : d.qualifier == "h"  ? static_cast<uint16_t>(d.value)
                         : d.qualifier == "ll" ? static_cast<uint64_t>(d.value)
                                               : static_cast<uint32_t>(d.value);

    std::string format = "<%";
    for (char flag : std::string("-+ #0")) {
        if (pick(4) != 0)
            continue;
        bool hex = d.conversion == 'x' || d.conversion == 'X';
        // Judged by the converted value, not the drawn one: -256 under hhx becomes 0, where the
        // loader's '#' gives 0x0 and the host's gives 0. Octal keeps '#' even for zero.
        if (flag == '#' && (!(hex || d.conversion == 'o') || (hex && converted == 0)))
            continue;
        if (flag == '0' && !integer)
            continue;
        format += flag;
    }
    if (pick(8) == 0) {
        d.uses_star = true;
        // From -15 to 14; a negative width means left-justified.
        d.star_width = pick(30) - 15;
        format += '*';
    } else if (pick(2) == 0) {
        // Starts at 1, since a leading 0 would be read as the flag.
        format += std::to_string(1 + pick(25));
    }
    if (pick(2) == 0) {
        // A dot with no number after it means precision 0.
        format += '.';
        if (pick(4) != 0)
            format += std::to_string(pick(25));
    }
    d.format = format + d.qualifier + d.conversion + ">";
    return d;
}

// A variadic call fixes its argument types when compiled, so each mix of star width and value type
// has a call of its own. The star width goes first, in the order the directive reads them.
template <typename Formatter>
int format_random(Formatter formatter, char *buffer, uint32_t size, const RandomDirective &d)
{
    static const char text[] = "vorna boot";
    const char *format = d.format.c_str();
    if (d.conversion == 's')
        return d.uses_star ? formatter(buffer, size, format, d.star_width, text)
                           : formatter(buffer, size, format, text);
    // Only ll is passed 64 bits. The other qualifiers, l among them, get an int, which relies on a
    // host long of 32 bits, the width l has in the loader.
    if (d.qualifier == "ll")
        return d.uses_star ? formatter(buffer, size, format, d.star_width, d.value)
                           : formatter(buffer, size, format, d.value);
    // hh and h get the full int as well, and the formatter narrows it: 511 under hhu prints 255.
    int value = static_cast<int>(d.value);
    return d.uses_star ? formatter(buffer, size, format, d.star_width, value) : formatter(buffer, size, format, value);
}

TEST(BoundedFormat, AgreesWithTheHostFormatterOnTheCommonSubset)
{
    // A fixed seed, so a failure comes back with the same directive on the next run.
    std::mt19937 random(2024);
    auto host = [](char *buffer, uint32_t size, const char *format, auto... arguments) {
        return std::snprintf(buffer, size, format, arguments...);
    };
    auto loader = [](char *buffer, uint32_t size, const char *format, auto... arguments) {
        return loader_snprintf(buffer, size, format, arguments...);
    };
    for (int i = 0; i < 20000; i++) {
        RandomDirective d = random_directive(random);
        uint32_t size = random() % 48;
        // One byte more than the functions are told about, for the last check in the loop. The
        // different fills keep two untouched buffers from comparing equal.
        std::vector<char> expected(size + 1, 'E'), actual(size + 1, 'A');
        int expected_length = format_random(host, expected.data(), size, d);
        int actual_length = format_random(loader, actual.data(), size, d);
        ASSERT_EQ(actual_length, expected_length) << d.format << " value " << d.value << " size " << size;
        if (size != 0) {
            // The text is ASCII throughout, so the loader's rule of storing whole characters
            // cannot make its cut differ from the host's.
            ASSERT_STREQ(actual.data(), expected.data()) << d.format << " value " << d.value << " size " << size;
        }
        ASSERT_EQ(actual[size], 'A') << d.format << ": a byte behind the buffer was written";
    }
}

}  // namespace
