/*
 * Checks the loader's console output and its key wait against a fake firmware that records calls
 * and keeps its own clock. Messages pass a level filter, gain a prefix and are cut at 255 bytes;
 * the text then turns from UTF-8 into UTF-16, with CR before LF, and leaves in chunks that keep
 * characters whole. The key wait is tried with the key first, the timer first, no input device and
 * a failure of each firmware call it depends on.
 */
#include <string>
#include <vector>

#include "firmware/console.h"
#include "loader_test.h"

namespace {

using ConsoleTest = LoaderTest;

struct LevelCase {
    const char *format;
    bool printed_at_4, printed_at_7, printed_at_10;
    std::string printed;  // what reaches the console when it prints
    // Counts the formatted bytes without marker and prefix, and a line feed as one: "ERROR: e1"
    // and its line feed give 10, although CR LF goes out.
    int result;           // console_printf's result when it prints
};

// The digit after 0x01 decides whether it is a marker. With 8 it is not, so both bytes are printed
// and counted, 2 + 7 = 9, and no prefix is added.
TEST_F(ConsoleTest, LevelsFilterPrefixAndMarkers)
{
    // clang-format off
    const std::vector<LevelCase> cases = {
        {LOG_ERROR "ERROR: e%d\n", true, true, true, "EFI stub: ERROR: e1\r\n", 10},
        {LOG_WARNING "WARNING: w%d\n", false, true, true, "EFI stub: WARNING: w1\r\n", 12},
        {LOG_INFO "info %d\n", false, true, true, "EFI stub: info 1\r\n", 7},
        {LOG_DEBUG "DEBUG: d%d\n", false, false, true, "EFI stub: DEBUG: d1\r\n", 10},
        {"\001" "0" "zero %d", true, true, true, "EFI stub: zero 1", 6},
        {"\001" "5" "five %d", false, true, true, "EFI stub: five 1", 6},
        {"plain %d\n", true, true, true, "plain 1\r\n", 8},
        {LOG_UNLEVELLED "marked %d\n", true, true, true, "marked 1\r\n", 9},
        // No marker: 0x01 and what follows are text.
        {"\001" "8" "eight %d", true, true, true, "\001" "8eight 1", 9},
        {"\001" "x%d", true, true, true, "\001" "x1", 3},
    };
    // clang-format on
    for (uint32_t level : {4u, 7u, 10u}) {
        for (const LevelCase &c : cases) {
            SCOPED_TRACE(testing::Message() << "log_level " << level << ", format \"" << c.format << "\"");
            fw.clear_console();
            log_level = level;
            bool printed = level == 4 ? c.printed_at_4 : level == 7 ? c.printed_at_7 : c.printed_at_10;
            int result = console_printf(c.format, 1);
            // A filtered message returns 0, not the length it would have had.
            EXPECT_EQ(result, printed ? c.result : 0);
            EXPECT_EQ(fw.console_text(), printed ? c.printed : "");
        }
    }
}

TEST_F(ConsoleTest, LogLevelIsComparedAsASignedNumber)
{
    log_level = 0xFFFFFFFFu;  // -1: nothing prints, not even unlevelled text
    EXPECT_EQ(console_printf(LOG_ERROR "ERROR: e\n"), 0);
    EXPECT_EQ(console_printf("plain\n"), 0);
    EXPECT_EQ(fw.call_count(Service::OutputString), 0u);
}

TEST_F(ConsoleTest, FilteredMessagesCallNoFirmware)
{
    EXPECT_EQ(console_printf(LOG_DEBUG "DEBUG: %s\n", "x"), 0);
    // Counts calls to any service, not just output.
    EXPECT_EQ(fw.call_count(), 0u);
}

struct Utf8Case {
    std::string text;
    std::u16string units;
};

// A malformed sequence falls back to one unit per byte, with the byte's own value. In the last row
// a line feed cuts E2 82 short and must still become CR LF instead of being taken as the third
// byte.
TEST_F(ConsoleTest, Utf8BecomesUtf16WithLatin1Fallback)
{
    // clang-format off
    const std::vector<Utf8Case> cases = {
        {"a\nb", {u'a', 0x0D, 0x0A, u'b'}},
        {"\xC3\xA9", {0x00E9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        // Overlong, surrogate, beyond Unicode, cut short, stray, too long.
        {"\xC0\x80", {0x00C0, 0x0080}},
        {"\xE0\x80\x80", {0x00E0, 0x0080, 0x0080}},
        {"\xED\xA0\x80", {0x00ED, 0x00A0, 0x0080}},
        {"\xF4\x90\x80\x80", {0x00F4, 0x0090, 0x0080, 0x0080}},
        {"\xE9", {0x00E9}},
        {"\xE2\x82", {0x00E2, 0x0082}},
        {"\xC3" "A", {0x00C3, u'A'}},
        {"\x80" "a", {0x0080, u'a'}},
        {"\xF8\x88\x80\x80\x80", {0x00F8, 0x0088, 0x0080, 0x0080, 0x0080}},
        {"\xE2\x82\n", {0x00E2, 0x0082, 0x0D, 0x0A}},
    };
    // clang-format on
    for (const Utf8Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        fw.clear_console();
        console_write_utf8(c.text.c_str());
        ASSERT_EQ(fw.output_calls().size(), 1u);
        EXPECT_EQ(fw.output_calls()[0], c.units);
    }
}

TEST_F(ConsoleTest, EmptyTextCallsNoFirmware)
{
    console_write_utf8("");
    EXPECT_EQ(fw.call_count(Service::OutputString), 0u);
}

// Chunks of at most 127 units, each of whole characters.
void expect_whole_chunks(const std::vector<std::u16string> &calls)
{
    for (const std::u16string &call : calls) {
        // The back() calls below need a non-empty string. A failure here leaves just this helper,
        // and the calling test goes on.
        ASSERT_FALSE(call.empty());
        EXPECT_LE(call.size(), 127u);
        EXPECT_FALSE(call.back() >= 0xD800 && call.back() <= 0xDBFF) << "a surrogate pair was split";
        EXPECT_NE(call.back(), u'\r') << "a CR LF pair was split";
    }
}

TEST_F(ConsoleTest, LongTextGoesOutInChunksOfWholeCharacters)
{
    console_write_utf8(std::string(300, 'x').c_str());
    std::vector<size_t> sizes;
    for (const std::u16string &call : fw.output_calls())
        sizes.push_back(call.size());
    // 126 and not 127: the sizes fit a chunk that takes another character only while two units are
    // free, the room a pair or CR LF needs. 126 + 126 + 48 = 300.
    EXPECT_EQ(sizes, (std::vector<size_t>{126, 126, 48}));
    EXPECT_EQ(fw.console_units(), std::u16string(300, u'x'));

    // Pairs at odd positions: the chunk boundary falls between two pairs.
    std::string smileys = "a";
    std::u16string smiley_units = u"a";
    for (int i = 0; i < 100; i++) {
        smileys += "\xF0\x9F\x98\x80";
        smiley_units += u"\U0001F600";
    }
    fw.clear_console();
    console_write_utf8(smileys.c_str());
    expect_whole_chunks(fw.output_calls());
    // The single a and 63 pairs: 1 + 2 * 63 = 127.
    EXPECT_EQ(fw.output_calls()[0].size(), 127u);
    EXPECT_EQ(fw.console_units(), smiley_units);

    // A line feed at the 126th unit: CR and LF stay together.
    fw.clear_console();
    console_write_utf8((std::string(125, 'x') + "\ny").c_str());
    expect_whole_chunks(fw.output_calls());
    ASSERT_EQ(fw.output_calls().size(), 2u);
    // 125 + 2 fills the chunk to exactly 127, so the y moves to the next one.
    EXPECT_EQ(fw.output_calls()[0], std::u16string(125, u'x') + u"\r\n");
    EXPECT_EQ(fw.output_calls()[1], u"y");
}

TEST_F(ConsoleTest, MessagesAreCutAt255BytesWithANote)
{
    std::string exact(255, 'a');
    EXPECT_EQ(console_printf("%s", exact.c_str()), 255);
    EXPECT_EQ(fw.console_text(), exact);

    fw.clear_console();
    // The line feed is byte 256. It is cut, the note brings its own line end, and the result is -1
    // instead of a length.
    EXPECT_EQ(console_printf("%s\n", exact.c_str()), -1);
    EXPECT_EQ(fw.console_text(), exact + "[Message truncated]\r\n");

    fw.clear_console();
    EXPECT_EQ(console_printf(LOG_ERROR "%s", std::string(300, 'b').c_str()), -1);
    // The prefix uses up none of the 255 bytes.
    EXPECT_EQ(fw.console_text(), "EFI stub: " + std::string(255, 'b') + "[Message truncated]\r\n");
}

constexpr uint32_t TEN_SECONDS = 10000000;  // microseconds, as the mode list waits
// The fake clock counts units of 100 ns, ten to a microsecond.
constexpr uint64_t TEN_SECONDS_100NS = uint64_t{TEN_SECONDS} * 10;
// A value that no test queues, so a write to the key shows.
constexpr EFI_INPUT_KEY UNTOUCHED = {0x7777, 0x7777};

TEST_F(ConsoleTest, KeyWaitWithoutConsoleInput)
{
    fw.remove_console_input();
    EFI_INPUT_KEY key = UNTOUCHED;
    EXPECT_EQ(wait_for_key_or_timeout(TEN_SECONDS, &key), EFI_UNSUPPORTED);
    // The missing input is noticed before there is an event to close.
    EXPECT_EQ(fw.call_count(Service::CreateEvent), 0u);
}

TEST_F(ConsoleTest, KeyWaitKeyFirst)
{
    fw.queue_key({0, u'y'}, 4000000);
    EFI_INPUT_KEY key = UNTOUCHED;
    EXPECT_EQ(wait_for_key_or_timeout(TEN_SECONDS, &key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'y');
    EXPECT_EQ(key.ScanCode, 0);
    // The key comes after 4,000,000 microseconds, or 40,000,000 units; the wait ends there and not
    // at the timeout.
    EXPECT_EQ(fw.now_100ns(), 40000000u);
    EXPECT_EQ(fw.live_events(), 0u);
}

TEST_F(ConsoleTest, KeyWaitTimerFirst)
{
    // Due at 20 seconds, after the timeout of 10.
    fw.queue_key({0, u'n'}, 2 * TEN_SECONDS);
    EFI_INPUT_KEY key = UNTOUCHED;
    EXPECT_EQ(wait_for_key_or_timeout(TEN_SECONDS, &key), EFI_TIMEOUT);
    EXPECT_EQ(key.UnicodeChar, UNTOUCHED.UnicodeChar);
    EXPECT_EQ(key.ScanCode, UNTOUCHED.ScanCode);
    EXPECT_EQ(fw.now_100ns(), TEN_SECONDS_100NS);
    EXPECT_EQ(fw.call_count(Service::ReadKeyStroke), 0u);
    EXPECT_EQ(fw.live_events(), 0u);
}

// Each service gets a new fake, so call counts start at zero and one injected failure cannot
// affect the next round.
TEST(ConsoleKeyWait, PassesFirmwareFailuresOnAndClosesItsEvent)
{
    for (Service service : {Service::CreateEvent, Service::SetTimer, Service::WaitForEvent, Service::ReadKeyStroke}) {
        SCOPED_TRACE(service_name(service));
        FakeFirmware fw;
        system_table = fw.system_table();
        // Ready long before the timeout, so the wait gets as far as ReadKeyStroke unless an
        // earlier call fails.
        fw.queue_key({0, u'k'}, 10);
        fw.fail_call(service, 1, EFI_DEVICE_ERROR);
        EFI_INPUT_KEY key = UNTOUCHED;
        EXPECT_EQ(wait_for_key_or_timeout(TEN_SECONDS, &key), EFI_DEVICE_ERROR);
        EXPECT_EQ(fw.live_events(), 0u);
        // A failed CreateEvent leaves nothing to close; after the other failures the event is
        // closed exactly once.
        EXPECT_EQ(fw.call_count(Service::CloseEvent), service == Service::CreateEvent ? 0u : 1u);
    }
    // The fakes end with their loop rounds, so the global must not keep pointing into the last
    // one.
    system_table = nullptr;
}

}  // namespace
