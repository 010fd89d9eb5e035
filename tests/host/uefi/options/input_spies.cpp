#include "input_spies.h"

#include "tpm/tagged_event.h"
#include "options/video_option.h"

std::vector<measurement> measurements;
std::vector<std::string> video_option_texts;

// As on a firmware without a TPM.
EFI_STATUS measure_tagged_event(uint32_t data, uint32_t size, uint32_t event)
{
    measurements.push_back({data, size, event});
    return EFI_UNSUPPORTED;
}

void parse_video_option(const char *text)
{
    video_option_texts.push_back(text);
}
