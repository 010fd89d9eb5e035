// libFuzzer target: parse_video_option on arbitrary texts, each in a buffer
// of exactly its length plus the NUL, so that the sanitizer reports any
// read past the end. The input is split at its first NUL byte into two
// texts a and b; besides a valid kind, parsing must not depend on where
// the option was cut, as items stand alone:
//   - a then b as two options gives the record of the one option "a,b";
//   - parsing the same text again changes nothing;
//   - a single item's numbers are those strtoull reads, or, when one does
//     not fit its field, the request is one no mode matches (mode
//     0xFFFFFFFF, depth 255).
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "options/video_option.h"

namespace {

constexpr video_option_record START = {VIDEO_OPTION_LIST, {77}, 55, 1, 24};

char *copy_text(const uint8_t *bytes, size_t length)
{
    char *text = static_cast<char *>(malloc(length + 1));
    memcpy(text, bytes, length);
    text[length] = 0;
    return text;
}

bool same(const video_option_record &x, const video_option_record &y)
{
    return x.kind == y.kind && x.mode == y.mode && x.height == y.height && x.format == y.format && x.depth == y.depth;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The number at text as the C library reads it, and whether it fits max.
bool reference_number(const char *text, const char **end, int base, uint64_t max, uint64_t *value)
{
    char *stop;
    errno = 0;
    *value = strtoull(text, &stop, base);
    *end = stop;
    return errno != ERANGE && *value <= max;
}

void check_single_item(const char *text)
{
    if (strchr(text, ',') != nullptr)
        return;
    video_option = START;
    parse_video_option(text);
    const char *end;
    uint64_t value;
    if (video_option.kind == VIDEO_OPTION_MODE) {
        // "mode=" with no digit is mode 0; a sign or a space would not
        // have been accepted.
        bool fits = reference_number(text + 5, &end, 0, UINT32_MAX, &value);
        if (video_option.mode != (fits ? value : 0xFFFFFFFFu))
            abort();
    } else if (video_option.kind == VIDEO_OPTION_RESOLUTION) {
        uint64_t width, height, depth = 0;
        bool fits = reference_number(text, &end, 10, UINT32_MAX, &width);
        fits &= reference_number(end + 1, &end, 10, UINT32_MAX, &height);
        if (end[0] == '-' && is_digit(end[1]))
            fits &= reference_number(end + 1, &end, 10, 255, &depth);
        if (!fits ? video_option.depth != 255
                  : video_option.width != width || video_option.height != height ||
                        (depth != 0 && video_option.depth != depth))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *cut = static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t a_length = cut != nullptr ? static_cast<size_t>(cut - data) : size;
    size_t b_length = cut != nullptr ? size - a_length - 1 : 0;
    const uint8_t *b_bytes = cut != nullptr ? cut + 1 : data + size;
    if (memchr(b_bytes, 0, b_length) != nullptr)
        return 0;

    char *a = copy_text(data, a_length);
    char *b = copy_text(b_bytes, b_length);
    char *joined = static_cast<char *>(malloc(a_length + b_length + 2));
    memcpy(joined, a, a_length);
    joined[a_length] = ',';
    memcpy(joined + a_length + 1, b, b_length + 1);

    video_option = START;
    parse_video_option(a);
    parse_video_option(b);
    video_option_record separately = video_option;
    if (separately.kind > VIDEO_OPTION_LIST)
        abort();

    video_option = START;
    parse_video_option(joined);
    if (!same(video_option, separately))
        abort();
    parse_video_option(joined);
    if (!same(video_option, separately))
        abort();

    check_single_item(a);

    free(joined);
    free(b);
    free(a);
    return 0;
}
