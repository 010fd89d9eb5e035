// The graphics request of the option "video" (its value after "efifb:"):
// one record, filled while the options are parsed and read once by the
// graphics step.
#ifndef VORNA_UEFI_VIDEO_OPTION_H
#define VORNA_UEFI_VIDEO_OPTION_H

#include <stdint.h>

enum video_option_kind : uint32_t {
    VIDEO_OPTION_NONE = 0,        // keep the firmware's current mode
    VIDEO_OPTION_MODE = 1,        // "mode=N": that mode number
    VIDEO_OPTION_RESOLUTION = 2,  // "WxH" with an optional suffix
    VIDEO_OPTION_AUTO = 3,        // "auto": the largest mode
    VIDEO_OPTION_LIST = 4,        // "list": print the modes, wait for a key
};

// Each accepted item writes only its own fields; the others keep what an
// earlier item left, and only the fields of the final kind are read.
struct video_option_record {
    uint32_t kind;
    union {
        uint32_t mode;   // VIDEO_OPTION_MODE
        uint32_t width;  // VIDEO_OPTION_RESOLUTION
    };
    uint32_t height;
    int32_t format;  // 0 rgb, 1 bgr, -1 any
    uint8_t depth;   // bits per pixel as pixel_bits counts them; 0 any
};

#pragma GCC visibility push(hidden)
// All zero (VIDEO_OPTION_NONE) until an option says otherwise.
extern video_option_record video_option;
#pragma GCC visibility pop

// text: the value after its "efifb:" prefix, a comma list of items; a later
// item (and a later option) overrides an earlier one. Unknown or malformed
// items are skipped. Prints nothing, cannot fail.
void parse_video_option(const char *text);

// 1 when string begins with prefix (an empty prefix included), else 0.
int str_starts_with(const char *string, const char *prefix);

#endif
