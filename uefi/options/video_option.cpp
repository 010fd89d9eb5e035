#include "options/video_option.h"

#include <string.h>

#include "options/character_ranges.h"
#include "options/number_parsers.h"

video_option_record video_option = {};

namespace {

constexpr char MODE_PREFIX[] = "mode=";
constexpr uint32_t MODE_PREFIX_LENGTH = sizeof(MODE_PREFIX) - 1;
constexpr uint32_t WORD_LENGTH = 4;  // "auto", "list"
constexpr int32_t FORMAT_RGB = 0;
constexpr int32_t FORMAT_BGR = 1;
constexpr int32_t FORMAT_ANY = -1;
// What a number too large for its field asks for instead: a mode number
// no MaxMode is above, a depth no mode has (pixel_bits counts at most 32).
constexpr uint32_t NO_MODE = 0xFFFFFFFF;
constexpr uint8_t NO_DEPTH = 0xFF;
constexpr uint32_t DEPTH_MAX = 0xFF;

bool ends_item(char c)
{
    return c == 0 || c == ',';
}

// Past the item's ',' when there is one.
const char *after_item(const char *end)
{
    return *end == ',' ? end + 1 : end;
}

// "mode=N": the end of the item when accepted, else NULL.
const char *parse_mode_item(const char *p)
{
    const char *end;
    uint32_t n;
    bool fits = parse_u32_number(p + MODE_PREFIX_LENGTH, &end, 0, &n);
    if (!ends_item(*end))
        return nullptr;
    video_option.kind = VIDEO_OPTION_MODE;
    video_option.mode = fits ? n : NO_MODE;
    return after_item(end);
}

// "WxH", "WxH-rgb", "WxH-bgr" or "WxH-DEPTH": the end of the item when
// accepted, else NULL with nothing stored. A number too large for its
// field makes a request that no mode matches.
const char *parse_resolution_item(const char *p)
{
    const char *end;
    uint32_t width, height;
    bool fits = parse_u32_number(p, &end, 10, &width);
    if (end[0] != 'x' || !is_decimal_digit(end[1]))
        return nullptr;
    fits &= parse_u32_number(end + 1, &end, 10, &height);

    int32_t format = FORMAT_ANY;
    uint8_t depth = 0;
    if (*end == '-') {
        const char *suffix = end + 1;
        bool bgr = str_starts_with(suffix, "bgr");
        if (bgr || str_starts_with(suffix, "rgb")) {
            format = bgr ? FORMAT_BGR : FORMAT_RGB;
            end = suffix + 3;
        } else if (is_decimal_digit(*suffix)) {
            uint32_t bits;
            fits &= parse_u32_number(suffix, &end, 10, &bits) && bits <= DEPTH_MAX;
            depth = static_cast<uint8_t>(bits);
        } else {
            return nullptr;
        }
    }
    if (!ends_item(*end))
        return nullptr;
    if (!fits)
        depth = NO_DEPTH;

    video_option.kind = VIDEO_OPTION_RESOLUTION;
    video_option.width = width;
    video_option.height = height;
    video_option.format = format;
    video_option.depth = depth;
    return after_item(end);
}

// "auto" or "list" as the whole item: the end of the item when accepted,
// else NULL.
const char *parse_word_item(const char *p)
{
    uint32_t kind;
    if (str_starts_with(p, "auto"))
        kind = VIDEO_OPTION_AUTO;
    else if (str_starts_with(p, "list"))
        kind = VIDEO_OPTION_LIST;
    else
        return nullptr;
    if (!ends_item(p[WORD_LENGTH]))
        return nullptr;
    video_option.kind = kind;
    return after_item(p + WORD_LENGTH);
}

}  // namespace

int str_starts_with(const char *string, const char *prefix)
{
    size_t length = strlen(prefix);
    return strncmp(string, prefix, length) == 0 ? 1 : 0;
}

void parse_video_option(const char *text)
{
    const char *p = text;
    while (*p != 0) {
        const char *next = nullptr;
        if (str_starts_with(p, MODE_PREFIX))
            next = parse_mode_item(p);
        else if (is_decimal_digit(*p))
            next = parse_resolution_item(p);
        else
            next = parse_word_item(p);
        if (next == nullptr) {
            // Skipped: on to the next item, nothing written.
            while (*p != 0 && *p != ',')
                p++;
            next = after_item(p);
        }
        p = next;
    }
}
