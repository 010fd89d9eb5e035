// parse_video_option: the items of the value after "efifb:", what each one
// writes, and what a skipped one leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/video_option.h"

namespace {

struct Record {
    uint32_t kind, word, height;
    int32_t format;
    uint8_t depth;
    bool operator==(const Record &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Record &r)
{
    return out << "{kind " << r.kind << ", mode/width " << r.word << ", height " << r.height << ", format " << r.format
               << ", depth " << +r.depth << "}";
}

// What an earlier option left, so that a skipped item shows.
constexpr Record EARLIER = {VIDEO_OPTION_LIST, 77, 55, 1, 24};

void set_record(const Record &r)
{
    video_option.kind = r.kind;
    video_option.mode = r.word;
    video_option.height = r.height;
    video_option.format = r.format;
    video_option.depth = r.depth;
}

Record record()
{
    return {video_option.kind, video_option.width, video_option.height, video_option.format, video_option.depth};
}

Record mode(uint32_t n)
{
    return {VIDEO_OPTION_MODE, n, EARLIER.height, EARLIER.format, EARLIER.depth};
}

Record resolution(uint32_t width, uint32_t height, int32_t format = -1, uint8_t depth = 0)
{
    return {VIDEO_OPTION_RESOLUTION, width, height, format, depth};
}

Record kind_only(uint32_t kind)
{
    Record r = EARLIER;
    r.kind = kind;
    return r;
}

class VideoOptionTest : public ::testing::Test {
protected:
    VideoOptionTest() { set_record(EARLIER); }
    ~VideoOptionTest() override { set_record({}); }
};

TEST_F(VideoOptionTest, Items)
{
    struct Case {
        std::vector<const char *> options;  // one parse_video_option call each
        Record expected;
    };
    const std::vector<Case> cases = {
        {{""}, EARLIER},
        // Mode numbers: base 0, the low 32 bits; no digit at all is mode 0.
        {{"mode=3"}, mode(3)},
        {{"mode=0x1f"}, mode(31)},
        {{"mode=010"}, mode(8)},
        {{"mode=0x"}, EARLIER},
        // A number too large for its field asks for what no mode has, also
        // when its digits run past 64 bits; the largest that fits stands.
        {{"mode=4294967298"}, mode(0xFFFFFFFF)},
        {{"mode=0x100000002"}, mode(0xFFFFFFFF)},
        {{"mode=18446744073709551618"}, mode(0xFFFFFFFF)},
        {{"mode=4294967295"}, mode(4294967295)},
        {{"mode="}, mode(0)},
        {{"mode=,"}, mode(0)},
        {{"mode=3x"}, EARLIER},
        {{"mode=-1"}, EARLIER},
        {{"Mode=3"}, EARLIER},
        // Resolutions and their suffixes.
        {{"1024x768"}, resolution(1024, 768)},
        {{"1024x768-rgb"}, resolution(1024, 768, 0)},
        {{"1024x768-bgr"}, resolution(1024, 768, 1)},
        {{"1024x768-32"}, resolution(1024, 768, -1, 32)},
        {{"1024x768-300"}, resolution(1024, 768, -1, 255)},
        {{"1024x768-288"}, resolution(1024, 768, -1, 255)},
        {{"1024x768-255"}, resolution(1024, 768, -1, 255)},
        {{"4294968320x768"}, resolution(1024, 768, -1, 255)},
        {{"1024x4294968064-rgb"}, resolution(1024, 768, 0, 255)},
        {{"18446744073709552640x768"}, resolution(1024, 768, -1, 255)},
        {{"4294967295x4294967295"}, resolution(4294967295, 4294967295)},
        {{"1024x768-0"}, resolution(1024, 768, -1, 0)},
        {{"0x0"}, resolution(0, 0)},
        {{"1024X768"}, EARLIER},
        {{"1024x"}, EARLIER},
        {{"1024xa"}, EARLIER},
        {{"1024x768-"}, EARLIER},
        {{"1024x768-rgbx"}, EARLIER},
        {{"1024x768-RGB"}, EARLIER},
        {{"1024x768x32"}, EARLIER},
        {{"1024x768-32x"}, EARLIER},
        {{"1024x768-rgb-32"}, EARLIER},
        // The words: whole items only.
        {{"auto"}, kind_only(VIDEO_OPTION_AUTO)},
        {{"list"}, kind_only(VIDEO_OPTION_LIST)},
        {{"auto,"}, kind_only(VIDEO_OPTION_AUTO)},
        {{",,auto"}, kind_only(VIDEO_OPTION_AUTO)},
        {{"autox"}, EARLIER},
        {{"auto1"}, EARLIER},
        {{"AUTO"}, EARLIER},
        {{"mode=5,autox"}, mode(5)},
        {{"auto,list"}, kind_only(VIDEO_OPTION_LIST)},
        {{"list,800x600"}, resolution(800, 600)},
        {{"1024x768,bogus,auto"}, {VIDEO_OPTION_AUTO, 1024, 768, -1, 0}},
        // One storage word for mode and width; the rest stays unread.
        {{"mode=2,1024x768"}, resolution(1024, 768)},
        {{"1024x768-16,mode=2"}, {VIDEO_OPTION_MODE, 2, 768, -1, 16}},
        {{"mode=2,1024x768x1"}, mode(2)},
        // A later option overrides an earlier one.
        {{"mode=1", "1280x1024-bgr"}, resolution(1280, 1024, 1)},
        {{"auto", "nonsense"}, kind_only(VIDEO_OPTION_AUTO)},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const char *option : c.options)
            trace += std::string("\"") + option + "\" ";
        SCOPED_TRACE(trace);
        set_record(EARLIER);
        for (const char *option : c.options)
            parse_video_option(option);
        EXPECT_EQ(record(), c.expected);
    }
}

TEST(StrStartsWith, ComparesThePrefixLength)
{
    EXPECT_EQ(str_starts_with("mode=3", "mode="), 1);
    EXPECT_EQ(str_starts_with("mode", "mode="), 0);
    EXPECT_EQ(str_starts_with("", ""), 1);
    EXPECT_EQ(str_starts_with("abc", ""), 1);
    EXPECT_EQ(str_starts_with("listx", "list"), 1);
}

}  // namespace
