// The graphics request of the option "video".
#ifndef VORNA_UEFI_VIDEO_OPTION_H
#define VORNA_UEFI_VIDEO_OPTION_H

// text: the value after its "efifb:" prefix. Prints nothing, cannot fail.
void parse_video_option(const char *text);

#endif
