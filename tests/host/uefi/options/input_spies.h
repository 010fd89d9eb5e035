// What the loader handed to the TPM measurement and to the video parser.
// input_spies.cpp defines both functions in the test program, so the
// loader's own definitions are not linked in.
#ifndef VORNA_TESTS_UEFI_INPUT_SPIES_H
#define VORNA_TESTS_UEFI_INPUT_SPIES_H

#include <cstdint>
#include <string>
#include <vector>

struct measurement {
    uint32_t data;
    uint32_t size;
    uint32_t event;
    bool operator==(const measurement &) const = default;
};

extern std::vector<measurement> measurements;
extern std::vector<std::string> video_option_texts;

#endif
