#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "options/number_parsers.h"

namespace {

struct UnsignedCase {
    const char *text;
    uint32_t base;
    uint64_t value;
    int end;  // bytes consumed
};

TEST(NumberParsers, UnsignedNumbers)
{
    const UnsignedCase cases[] = {
        {"0x1F", 0, 31, 4},
        {"0X1f", 0, 31, 4},
        {"0xg", 0, 0, 1},  // no digit after 0x: octal, the x stops it
        {"017", 0, 15, 3},
        {"0", 0, 0, 1},
        {"19", 0, 19, 2},
        {"08", 0, 0, 1},
        {"0xg", 16, 0, 2},  // base 16 skips 0x whatever follows
        {"ff", 16, 255, 2},
        {"0XAb", 16, 0xab, 4},
        {"12a", 10, 12, 2},
        {"1g", 10, 1, 1},
        {"789", 8, 7, 1},
        {"zz", 36, 0, 0},  // only 0-9, A-F and a-f are ever digits
        {"7\xE9", 16, 7, 1},
        {"", 10, 0, 0},
        {" 5", 10, 0, 0},
        {"-5", 10, 0, 0},
        {"18446744073709551615", 10, UINT64_MAX, 20},
        {"18446744073709551616", 10, 0, 20},
    };
    for (const UnsignedCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" base " << c.base);
        const char *end = nullptr;
        EXPECT_EQ(parse_unsigned_number(c.text, &end, c.base), c.value);
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(parse_unsigned_number(c.text, nullptr, c.base), c.value);
    }
}

// Whether the value fits in 32 bits, whatever the 64-bit sum wraps to.
TEST(NumberParsers, U32NumbersSayWhetherTheyFit)
{
    struct Case {
        const char *text;
        uint32_t base;
        bool fits;
        uint32_t low;
    };
    const Case cases[] = {
        {"4294967295", 10, true, 0xFFFFFFFF},
        {"4294967296", 10, false, 0},
        {"18446744073709551617", 10, false, 1},  // 2^64 + 1: the sum wraps to 1
        {"0x00000000000000000001", 0, true, 1},
        {"0x100000000", 0, false, 0},
        {"", 10, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const char *end = nullptr;
        uint32_t value = 7;
        EXPECT_EQ(parse_u32_number(c.text, &end, c.base, &value), c.fits);
        EXPECT_EQ(value, c.low);
        EXPECT_EQ(end, c.text + std::strlen(c.text));
    }
}

TEST(NumberParsers, SignedNumbersKeepTheLow32Bits)
{
    const char *end;
    const char text[] = "-0x10,";
    EXPECT_EQ(parse_signed_number(text, &end, 0), -16);
    EXPECT_EQ(end, text + 5);
    EXPECT_EQ(parse_signed_number("4294967297", nullptr, 10), 1);
    EXPECT_EQ(parse_signed_number("-4294967297", nullptr, 10), -1);
    EXPECT_EQ(parse_signed_number("2147483648", nullptr, 10), INT32_MIN);
}

struct OptionIntCase {
    const char *text;
    int result;
    int32_t value;
    int end;
};

TEST(NumberParsers, OptionInt)
{
    constexpr int32_t UNTOUCHED = 0x5a5a5a5a;
    const OptionIntCase cases[] = {
        {"12,7", OPTION_INT_COMMA, 12, 3},   {"3-5", OPTION_INT_RANGE, 3, 1}, {"-7", OPTION_INT_LAST, -7, 2},
        {"0x10,", OPTION_INT_COMMA, 16, 5},  {"-", OPTION_INT_NONE, 0, 1},    {"x", OPTION_INT_NONE, 0, 0},
        {"", OPTION_INT_NONE, UNTOUCHED, 0},
    };
    for (const OptionIntCase &c : cases) {
        SCOPED_TRACE(c.text);
        const char *text = c.text;
        int32_t value = UNTOUCHED;
        EXPECT_EQ(parse_option_int(&text, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(text - c.text, c.end);
    }
    const char *none = nullptr;
    EXPECT_EQ(parse_option_int(&none, nullptr), OPTION_INT_NONE);
    const char *text = "5";
    EXPECT_EQ(parse_option_int(&text, nullptr), OPTION_INT_LAST);
}

struct ListCase {
    const char *text;
    int32_t n;
    std::vector<int32_t> slots;  // slot 0 (the count) first
    int end;
};

TEST(NumberParsers, IntegerLists)
{
    constexpr int32_t GUARD = 0x77777777;
    const ListCase cases[] = {
        {"1,3-5,9", 8, {5, 1, 3, 4, 5, 9}, 7},
        {"5-3", 8, {0}, 2},
        {"1,2,3", 0, {3}, 5},  // counting only
        {"1-3,7", 0, {4}, 5},
        {"1,2,3", 3, {2, 1, 2}, 4},
        {"-2--1", 8, {2, -2, -1}, 5},
        {"7", 1, {0}, 0},  // no room at all
        // A range past the room stores what fits; the count is what was stored.
        {"1-10", 4, {3, 1, 2, 3}, 2},
        {"-2147483648-2147483647", 4, {3, INT32_MIN, INT32_MIN + 1, INT32_MIN + 2}, 12},
        {"0-2147483647", 0, {INT32_MAX}, 12},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" n " << c.n);
        std::vector<int32_t> ints(static_cast<size_t>(c.n > 0 ? c.n : 1) + 4, GUARD);
        const char *end = parse_option_int_list(c.text, c.n, ints.data());
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(std::vector<int32_t>(ints.begin(), ints.begin() + c.slots.size()), c.slots);
        for (size_t i = std::max<size_t>(c.n, 1); i < ints.size(); i++)
            EXPECT_EQ(ints[i], GUARD) << "slot " << i << " lies outside the list";
    }
}

struct SizeCase {
    const char *text;
    uint64_t value;
    int end;
};

TEST(NumberParsers, SizesWithSuffixes)
{
    const SizeCase cases[] = {
        {"4k", 4096, 2},       {"4K", 4096, 2},         {"3m", 3u << 20, 2},    {"1G", 1u << 30, 2},
        {"1t", 1ull << 40, 2}, {"1P", 1ull << 50, 2},   {"2e", 1ull << 61, 2},  {"16E", 0, 3},  // wraps
        {"16x", 16, 2},        {"0x10M", 16u << 20, 5}, {"017k", 15u << 10, 4}, {"k", 0, 1},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.text);
        const char *end = nullptr;
        EXPECT_EQ(parse_size_with_suffix(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.end);
    }
}

}  // namespace
