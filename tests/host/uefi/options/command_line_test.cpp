#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "options/command_line.h"
#include "input_spies.h"
#include "loader_test.h"
#include "tpm/tagged_event.h"

namespace {

constexpr int UNTOUCHED = -12345;

std::u16string repeat(size_t count, char16_t unit)
{
    return std::u16string(count, unit);
}

std::string cut_message(int bytes)
{
    return "EFI stub: ERROR: Command line is too long: truncated to " + std::to_string(bytes) + " bytes\r\n";
}

class CommandLineTest : public LoaderTest {
protected:
    CommandLineTest() { measurements.clear(); }

    // Load options of exactly these bytes.
    void set_options(std::vector<uint8_t> bytes)
    {
        options_ = std::move(bytes);
        image_.LoadOptionsSize = static_cast<uint32_t>(options_.size());
        image_.LoadOptions = options_.empty() ? nullptr : options_.data();
    }

    void set_options(const std::u16string &units)
    {
        std::vector<uint8_t> bytes;
        for (char16_t unit : units) {
            bytes.push_back(static_cast<uint8_t>(unit));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        set_options(std::move(bytes));
    }

    // The line, or nothing when the loader returned NULL; size_ gets the
    // size output.
    std::optional<std::string> convert()
    {
        size_ = UNTOUCHED;
        char *line = load_options_to_command_line(&image_, &size_);
        if (line == nullptr)
            return std::nullopt;
        auto block = fw.live_pool().find(line);
        EXPECT_NE(block, fw.live_pool().end());
        if (block != fw.live_pool().end()) {
            EXPECT_EQ(block->second.type, EfiLoaderData);
            EXPECT_EQ(static_cast<int>(block->second.size), size_);
        }
        return std::string(line);
    }

    measurement measured_whole_options() const
    {
        return {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(options_.data())),
                static_cast<uint32_t>(options_.size()), TAGGED_EVENT_LOAD_OPTIONS};
    }

    EFI_LOADED_IMAGE_PROTOCOL image_{};
    std::vector<uint8_t> options_;
    int size_ = UNTOUCHED;
};

struct LineCase {
    const char *name;
    std::u16string units;
    std::string expected;
    std::optional<int> cut;  // the reported length when the line was too long
};

TEST_F(CommandLineTest, EndsCutsAndConversions)
{
    const std::string a1000(1000, 'a');
    const std::vector<LineCase> cases = {
        {"quiet, line feed, debug", u"quiet\ndebug", "quiet", {}},
        {"NUL ends the text", u"ab" + repeat(1, 0) + u"cd", "ab", {}},
        {"leading line feed", u"\nquiet", "", {}},
        {"quotes stay in the text", u"efi=\"debug, novamap\"", "efi=\"debug, novamap\"", {}},
        {"1023 bytes kept whole", repeat(1023, u'x'), std::string(1023, 'x'), {}},
        {"1024 bytes without white space", repeat(1024, u'x'), "", 0},
        {"1100 bytes, last space at 1000", repeat(500, u'a') + u" " + repeat(499, u'a') + u" " + repeat(599, u'b'),
         std::string(500, 'a') + " " + std::string(499, 'a'), 1000},
        {"space as the 1024th byte", repeat(1023, u'x') + u" y", std::string(1023, 'x'), 1023},
        {"spaces inside quotes are no cut points", u"a b=\"" + repeat(995, u'q') + u" " + repeat(100, u'q') + u"\"",
         "a", 1},
        {"one long quoted value", u"\"" + repeat(600, u'v') + u" " + repeat(600, u'v') + u"\"", "", 0},
        {"a quote pair closes", u"\"a b\" " + repeat(1100, u'x'), "\"a b\"", 5},
        {"U+00E9 is 2 bytes", u"caf\u00e9", "caf\xC3\xA9", {}},
        {"U+20AC is 3 bytes",
         u"\u20ac5",
         "\xE2\x82\xAC"
         "5",
         {}},
        {"a surrogate pair is 4 bytes", u"\U0001F600!", "\xF0\x9F\x98\x80!", {}},
        {"a lone low surrogate is U+FFFD",
         u"a" + repeat(1, 0xDC00) + u"b",
         "a\xEF\xBF\xBD"
         "b",
         {}},
        {"a lone high surrogate before text is U+FFFD",
         repeat(1, 0xD800) + u"b",
         "\xEF\xBF\xBD"
         "b",
         {}},
        {"a lone high surrogate as the last unit is left out", u"ab" + repeat(1, 0xD800), "ab", {}},
        // The byte sizes of the count decide the cut.
        {"2-byte character ending at 1023", repeat(1021, u'x') + u"\u00e9", std::string(1021, 'x') + "\xC3\xA9", {}},
        {"2-byte character reaching 1024", u"a " + repeat(1020, u'x') + u"\u00e9", "a", 1},
        {"3-byte character reaching 1024", u"a " + repeat(1019, u'x') + u"\u20ac", "a", 1},
        {"surrogate pair ending at 1023",
         repeat(1019, u'x') + u"\U0001F600",
         std::string(1019, 'x') + "\xF0\x9F\x98\x80",
         {}},
        {"surrogate pair reaching 1024", u"a " + repeat(1018, u'x') + u"\U0001F600", "a", 1},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        fw.clear_console();
        measurements.clear();
        set_options(c.units);
        std::optional<std::string> line = convert();
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, c.expected);
        EXPECT_EQ(size_, static_cast<int>(c.expected.size() + 1));
        EXPECT_EQ(fw.console_text(), c.cut ? cut_message(*c.cut) : "");
        // Every byte measured, whatever was converted.
        EXPECT_EQ(measurements, std::vector<measurement>{measured_whole_options()});
    }
}

TEST_F(CommandLineTest, WhiteSpaceCutPoints)
{
    // 500 bytes, a space, 499 bytes, the separator, 100 bytes.
    struct Case {
        char16_t separator;
        int cut;
    } cases[] = {{u'\t', 1000}, {u'\r', 1000}, {u'\v', 1000}, {u'\f', 1000},
                 {u' ', 1000},  {0x00A0, 500}, {0x0085, 500}, {0x2003, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "separator U+" << std::hex << unsigned{c.separator});
        fw.clear_console();
        set_options(repeat(500, u'a') + u" " + repeat(499, u'b') + repeat(1, c.separator) + repeat(100, u'c'));
        std::optional<std::string> line = convert();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->size(), static_cast<size_t>(c.cut));
        EXPECT_EQ(fw.console_text(), cut_message(c.cut));
    }
}

TEST_F(CommandLineTest, EmptyAndOddOptions)
{
    set_options(std::vector<uint8_t>{});
    EXPECT_EQ(convert(), "");
    EXPECT_EQ(size_, 1);
    EXPECT_TRUE(measurements.empty());

    // The odd last byte is measured, not converted.
    set_options(std::vector<uint8_t>{'a', 0, 'b', 0, 'c'});
    EXPECT_EQ(convert(), "ab");
    EXPECT_EQ(measurements.back(), measured_whole_options());

    // One byte: measured, no unit to convert.
    set_options(std::vector<uint8_t>{'a'});
    EXPECT_EQ(convert(), "");
    EXPECT_EQ(size_, 1);
    EXPECT_EQ(measurements.back(), measured_whole_options());
}

TEST_F(CommandLineTest, NoLoadOptionsPointer)
{
    image_.LoadOptionsSize = 8;
    image_.LoadOptions = nullptr;
    EXPECT_EQ(convert(), "");
    EXPECT_EQ(size_, 1);
    EXPECT_TRUE(measurements.empty());
}

TEST_F(CommandLineTest, LoneHighSurrogateBeforeTheEndIsCountedButNotWritten)
{
    // Counted as 3 bytes, left out by the conversion: the buffer keeps room.
    set_options(u"a" + repeat(1, 0xD800) + u"\nrest");
    EXPECT_EQ(convert(), "a");
    EXPECT_EQ(size_, 5);
}

TEST_F(CommandLineTest, PoolExhaustedGivesNullAfterTheMeasurement)
{
    set_options(u"quiet");
    fw.fail_call(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(convert(), std::nullopt);
    EXPECT_EQ(size_, UNTOUCHED);
    EXPECT_TRUE(fw.live_pool().empty());
    EXPECT_EQ(measurements, std::vector<measurement>{measured_whole_options()});
}

}  // namespace
