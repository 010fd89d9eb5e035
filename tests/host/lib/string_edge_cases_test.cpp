// The image's string and memory routines against the host's C library on
// the cases where such routines go wrong: lengths around the word and block
// sizes of the copy paths, unaligned pairs, overlap in both directions,
// bytes of 0x80 and above, int arguments beyond a byte, accesses one byte
// past the end (through a guard page) and misaligned word accesses (through
// the processor's alignment check).
#include <gtest/gtest.h>

#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "image_string.h"

namespace {

// Around the copy paths' 16-byte blocks and 4-byte words, and their tails.
constexpr size_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 11, 15, 16, 17, 19, 20, 31, 32, 33, 63, 64, 65, 127};

// The offset of a returned pointer from `base`, or -1 for a null pointer.
long offset_in(const void *found, const void *base)
{
    return found ? static_cast<const char *>(found) - static_cast<const char *>(base) : -1;
}

void fill_pattern(unsigned char *p, size_t n, unsigned seed)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(seed + i * 37 + (i >> 3));
}

// Runs a call with the x86 alignment-check flag set, under which every
// misaligned load or store raises SIGBUS - as a misaligned word access
// faults on ARM with the MMU off, where the image runs. QEMU and the host
// both forgive them otherwise.
class AlignmentCheck {
public:
    // Whether the flag works here at all: a misaligned load must trap.
    static bool available()
    {
        alignas(4) unsigned char bytes[8] = {};
        return !run([&] { (void)*reinterpret_cast<volatile uint32_t *>(bytes + 1); });
    }

    // True when `call` made no misaligned access.
    template <typename Call>
    static bool run(Call call)
    {
        struct sigaction action = {}, previous = {};
        action.sa_handler = [](int) { siglongjmp(jump_, 1); };
        sigaction(SIGBUS, &action, &previous);
        bool aligned = false;
        if (sigsetjmp(jump_, 1) == 0) {
            set_flag();
            call();
            clear_flag();
            aligned = true;
        } else {
            clear_flag();
        }
        sigaction(SIGBUS, &previous, nullptr);
        return aligned;
    }

private:
    static void set_flag() { asm volatile("pushf\n\torl $0x40000, (%%esp)\n\tpopf" ::: "memory", "cc"); }
    static void clear_flag() { asm volatile("pushf\n\tandl $~0x40000, (%%esp)\n\tpopf" ::: "memory", "cc"); }
    static inline sigjmp_buf jump_;
};

TEST(StringAlignment, WordAccessesOnlyWhereBothSidesAreAligned)
{
    if (!AlignmentCheck::available())
        GTEST_SKIP() << "the processor's alignment check is not available here";
    alignas(4) unsigned char src[160], dst[160];
    fill_pattern(src, sizeof src, 0x81);
    src[sizeof src - 1] = 0;
    for (size_t dst_off = 0; dst_off < 4; ++dst_off)
        for (size_t src_off = 0; src_off < 4; ++src_off)
            for (size_t n : kLengths) {
                SCOPED_TRACE(::testing::Message() << "dest +" << dst_off << ", src +" << src_off << ", n " << n);
                unsigned char *d = dst + dst_off;
                const unsigned char *s = src + src_off;
                const char *text = reinterpret_cast<const char *>(s);
                EXPECT_TRUE(AlignmentCheck::run([&] { image_memcpy(d, s, n); })) << "memcpy";
                EXPECT_TRUE(AlignmentCheck::run([&] { image_memmove(d, s, n); })) << "memmove";
                EXPECT_TRUE(AlignmentCheck::run([&] { image_memmove(dst + 4, dst + src_off, n); }))
                    << "memmove, overlapping";
                EXPECT_TRUE(AlignmentCheck::run([&] { image_memmove(dst + src_off, dst + 4, n); }))
                    << "memmove, overlapping";
                EXPECT_TRUE(AlignmentCheck::run([&] { image_memset(d, 0x1a5, n); })) << "memset";
                std::memcpy(d, s, n);
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_memcmp(d, s, n); })) << "memcmp";
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_memchr(s, 0x100, n); })) << "memchr";
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_strnlen(text, n); })) << "strnlen";
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_strlen(text); })) << "strlen";
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_strrchr(text, 1); })) << "strrchr";
                dst[sizeof dst - 1] = 0;
                const char *copy = reinterpret_cast<const char *>(d);
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_strcmp(copy, text); })) << "strcmp";
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_strncmp(copy, text, n); })) << "strncmp";
                EXPECT_TRUE(AlignmentCheck::run([&] { (void)image_strstr(copy, text + n / 2); })) << "strstr";
            }
}

TEST(StringCopies, MemcpyMatchesHostForEveryAlignmentPairAndLength)
{
    unsigned char src[160];
    fill_pattern(src, sizeof src, 0x81);
    for (size_t dst_off = 0; dst_off < 4; ++dst_off)
        for (size_t src_off = 0; src_off < 4; ++src_off)
            for (size_t n : kLengths) {
                SCOPED_TRACE(::testing::Message() << "dest +" << dst_off << ", src +" << src_off << ", n " << n);
                unsigned char ours[160], theirs[160];
                std::memset(ours, 0xee, sizeof ours);
                std::memset(theirs, 0xee, sizeof theirs);
                EXPECT_EQ(image_memcpy(ours + dst_off, src + src_off, n), ours + dst_off);
                std::memcpy(theirs + dst_off, src + src_off, n);
                EXPECT_EQ(0, std::memcmp(ours, theirs, sizeof ours));
            }
}

TEST(StringCopies, MemmoveMatchesHostOnOverlapInBothDirections)
{
    // Every pair of these places the spans apart, adjacent, identical, or
    // overlapping with the destination below or above the source, at
    // aligned and unaligned distances.
    constexpr size_t offsets[] = {0, 1, 2, 3, 4, 5, 8, 13, 16, 17, 32, 48};
    constexpr size_t size = 128;
    for (size_t src_off : offsets)
        for (size_t dst_off : offsets)
            for (size_t n : kLengths) {
                if (src_off + n > size || dst_off + n > size)
                    continue;
                SCOPED_TRACE(::testing::Message() << "dest +" << dst_off << ", src +" << src_off << ", n " << n);
                unsigned char ours[size], theirs[size];
                fill_pattern(ours, size, 0x17);
                fill_pattern(theirs, size, 0x17);
                EXPECT_EQ(image_memmove(ours + dst_off, ours + src_off, n), ours + dst_off);
                std::memmove(theirs + dst_off, theirs + src_off, n);
                EXPECT_EQ(0, std::memcmp(ours, theirs, size));
            }
}

TEST(StringCopies, MemsetMatchesHostForAlignmentsLengthsAndWideValues)
{
    // Only the low byte of c counts: values beyond 255 and negative ones.
    constexpr int values[] = {0, 0x5a, 0x7f, 0x80, 0xff, 0x100, 0x1a5, -1, -0x80, INT_MIN + 0x37, INT_MAX};
    for (int c : values)
        for (size_t off = 0; off < 4; ++off)
            for (size_t n : kLengths) {
                SCOPED_TRACE(::testing::Message() << "c " << c << ", +" << off << ", n " << n);
                unsigned char ours[140], theirs[140];
                fill_pattern(ours, sizeof ours, 3);
                fill_pattern(theirs, sizeof theirs, 3);
                EXPECT_EQ(image_memset(ours + off, c, n), ours + off);
                std::memset(theirs + off, c, n);
                EXPECT_EQ(0, std::memcmp(ours, theirs, sizeof ours));
            }
}

struct CompareCase {
    const char *a, *b;
    size_t n;
};

TEST(StringComparisons, MemcmpHasTheHostsSign)
{
    const CompareCase cases[] = {
        {"", "", 0},         {"a", "b", 0},       {"abc", "abc", 3},       {"abc", "abd", 3},
        {"abd", "abc", 3},   {"abc", "abd", 2},   {"a\0b", "a\0c", 3},  // a NUL does not end the comparison
        {"\x80", "\x7f", 1},                                            // bytes compare as unsigned char
        {"\x7f", "\x80", 1}, {"\xff", "\x00", 1}, {"xy\xfe", "xy\x01", 3}, {"\x01\xff", "\xff\x01", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << &c - cases);
        EXPECT_EQ(sign(image_memcmp(c.a, c.b, c.n)), sign(std::memcmp(c.a, c.b, c.n)));
    }
}

TEST(StringComparisons, StrcmpHasTheHostsSign)
{
    const CompareCase cases[] = {
        {"", "", 0},      {"a", "", 0},          {"", "a", 0},        {"abc", "abd", 0},
        {"abc", "ab", 0}, {"ab", "abc", 0},      {"same", "same", 0}, {"\x80", "\x7f", 0},
        {"\xff", "a", 0}, {"a\xff", "a\x01", 0}, {"\x01", "\xff", 0}, {"\xff", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        EXPECT_EQ(sign(image_strcmp(c.a, c.b)), sign(std::strcmp(c.a, c.b)));
    }
}

TEST(StringComparisons, StrncmpHasTheHostsSign)
{
    const CompareCase cases[] = {
        {"abc", "xyz", 0},        {"abc", "abd", 2},        {"abc", "abd", 3},     {"ab", "abc", 2},
        {"ab", "abc", 3},         {"abc", "ab", 3},         {"abc", "abc", 10},  // both end before n
        {"abc", "abd", SIZE_MAX}, {"abc", "abc", SIZE_MAX}, {"a\x80", "a\x7f", 2}, {"\xff", "\x01", 1},
        {"\x01", "\xff", 1},      {"a\0x", "a\0y", 3},  // nothing counts after the terminator
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.a << "\" vs \"" << c.b << "\", n " << c.n);
        EXPECT_EQ(sign(image_strncmp(c.a, c.b, c.n)), sign(std::strncmp(c.a, c.b, c.n)));
    }
}

TEST(StringSearches, MemchrMatchesHost)
{
    struct Case {
        const char *bytes;
        size_t n;
        int c;
    };
    const Case cases[] = {
        {"abcabc", 6, 'a'}, {"abcabc", 6, 'c'},      {"abcdef", 6, 'f'},  // the last byte in range
        {"abcdef", 5, 'f'},                                               // only beyond n
        {"abcdef", 0, 'a'}, {"abc", 3, 0x100 + 'b'},                      // c is taken as unsigned char
        {"ab\xff", 3, -1},  {"a\x80z", 3, 0x80},     {"a\x80z", 3, -0x80},
        {"ab\0cd", 5, 0},  // a NUL is an ordinary byte
        {"ab\0cd", 5, 'd'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << &c - cases);
        EXPECT_EQ(offset_in(image_memchr(c.bytes, c.c, c.n), c.bytes),
                  offset_in(std::memchr(c.bytes, c.c, c.n), c.bytes));
    }
}

TEST(StringSearches, StrrchrMatchesHost)
{
    struct Case {
        const char *s;
        int c;
    };
    // clang-format off
    const Case cases[] = {
        {"abcabc", 'b'},  {"aaa", 'a'},       {"abc", 'x'},          {"", 'a'},
        {"abc", '\0'},    {"", '\0'},         // the terminator is part of the string
        {"abc", 0x100 + 'a'}, {"abc", 0x100}, // c is converted to char: 0x100 finds the terminator
        {"a\xe9" "b\xe9" "c", 0xe9}, {"a\xe9" "b\xe9" "c", -23},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.s << "\", c " << c.c);
        EXPECT_EQ(offset_in(image_strrchr(c.s, c.c), c.s), offset_in(std::strrchr(c.s, c.c), c.s));
    }
}

TEST(StringSearches, StrstrMatchesHost)
{
    struct Case {
        const char *haystack, *needle;
    };
    const Case cases[] = {
        {"", ""},       {"abc", ""},     {"", "a"},       {"ab", "abc"},  // needle longer
        {"abc", "abc"}, {"xabc", "abc"}, {"aaab", "aab"}, {"ababc", "abc"},       {"abcab", "ab"},
        {"abc", "c"},   {"abc", "bcd"},  {"abc", "d"},    {"\xe9t\xe9", "t\xe9"}, {"\x80\x81", "\x81"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.needle << "\" in \"" << c.haystack << '"');
        EXPECT_EQ(offset_in(image_strstr(c.haystack, c.needle), c.haystack),
                  offset_in(std::strstr(c.haystack, c.needle), c.haystack));
    }
}

TEST(StringLengths, StrlenAndStrnlenMatchHost)
{
    EXPECT_EQ(image_strlen(""), 0u);
    EXPECT_EQ(image_strlen("\xff\x80 x"), 4u);
    struct Case {
        const char *s;
        size_t maxlen;
    };
    const Case cases[] = {
        {"", 0}, {"", 5}, {"abc", 0}, {"abc", 2}, {"abc", 3}, {"abc", 4}, {"abc", SIZE_MAX}, {"\x80\xff", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.s << "\", maxlen " << c.maxlen);
        EXPECT_EQ(image_strnlen(c.s, c.maxlen), strnlen(c.s, c.maxlen));
    }
}

// Spans that end at (or begin at) an inaccessible page: any access beyond
// what the routine may touch crashes the test.
TEST(StringBounds, NoRoutineTouchesABytePastItsSpan)
{
    GuardedPage page, other;
    ASSERT_TRUE(page.ok() && other.ok());
    for (size_t n : kLengths) {
        SCOPED_TRACE(::testing::Message() << "n " << n);
        unsigned char bytes[128];
        fill_pattern(bytes, n, 0x41);
        for (size_t i = 0; i < n; ++i)
            bytes[i] |= 1;  // no NUL inside the span

        // Copies and fills whose both spans end at a guard.
        unsigned char *src = other.place_at_end(bytes, n);
        image_memcpy(page.at_end(n), src, n);
        EXPECT_EQ(0, std::memcmp(page.at_end(n), bytes, n));
        image_memset(page.at_end(n), 0x5a, n);
        image_memset(page.at_start(), 0x5a, n);

        // Overlapping moves against both guards, in both directions.
        if (n > 0) {
            image_memmove(page.at_end(n), page.at_end(n + 1), n);
            image_memmove(page.at_end(n + 1), page.at_end(n), n);
            image_memmove(page.at_start(), page.at_start() + 1, n);
            image_memmove(page.at_start() + 1, page.at_start(), n);
        }

        // Reads bounded by n, with nothing to stop them earlier.
        const unsigned char *a = page.place_at_end(bytes, n);
        EXPECT_EQ(image_memcmp(a, src, n), 0);
        EXPECT_EQ(image_memchr(a, 0, n), nullptr);
        EXPECT_EQ(image_strnlen(reinterpret_cast<const char *>(a), n), n);
        EXPECT_EQ(image_strncmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(src), n), 0);

        // Strings whose terminator is the last byte before the guard.
        if (n > 0) {
            bytes[n - 1] = 0;
            const char *s = reinterpret_cast<const char *>(page.place_at_end(bytes, n));
            const char *t = reinterpret_cast<const char *>(other.place_at_end(bytes, n));
            EXPECT_EQ(image_strlen(s), n - 1);
            EXPECT_EQ(image_strcmp(s, t), 0);
            EXPECT_EQ(image_strncmp(s, t, SIZE_MAX), 0);
            EXPECT_EQ(image_strrchr(s, 0x7e), std::strrchr(s, 0x7e));
            EXPECT_EQ(image_strstr(s, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12"),
                      nullptr);
            EXPECT_EQ(image_strstr(s, s), s);
        }
    }
}

}  // namespace
