// Stands in until the video request is built: accepts no item, so the
// firmware's current graphics mode stays.
#include "video_option.h"

void parse_video_option(const char *)
{
}
