// libFuzzer target: the command line from arbitrary UTF-16 load options,
// against a model written from the rules: the text up to the first NUL or
// line feed, UTF-8 with U+FFFD for unpaired surrogates (a high one as the
// last unit left out), at most 1023 bytes, a longer line cut before its last
// white space outside double quotes, with its message.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "options/command_line.h"
#include "fuzz_firmware.h"

namespace {

bool high(uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool low(uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

void put_utf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

struct Expected {
    std::string text;
    uint32_t length;  // the counted length, the buffer's size less one
    bool cut;
};

Expected model(const std::vector<uint16_t> &units)
{
    // The count: character sizes as the conversion writes them.
    uint32_t n = 0, cut = 0, length = 0;
    bool quoted = false, was_cut = false;
    size_t i = 0;
    for (; i < units.size(); i++) {
        uint32_t u = units[i];
        if (u == 0 || u == '\n')
            break;
        if (u < 0x80) {
            if (u == '"')
                quoted = !quoted;
            else if (!quoted && (u == ' ' || (u >= 9 && u <= 13 && u != '\n')))
                cut = n;
            n += 1;
        } else if (u < 0x800) {
            n += 2;
        } else if (high(u) && i + 1 == units.size()) {
            // counts nothing
        } else if (high(u) && low(units[i + 1])) {
            n += 4;
            i++;
        } else {
            n += 3;
        }
        if (n >= COMMAND_LINE_SIZE) {
            was_cut = true;
            break;
        }
    }
    length = was_cut ? cut : n;

    // The conversion with that many bytes of precision.
    std::string text;
    uint32_t bytes = 0;
    for (size_t j = 0; j < units.size() && bytes < length; j++) {
        uint32_t u = units[j];
        if (u == 0)
            break;
        uint32_t k = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + k > length)
            break;
        uint32_t c = u;
        if (high(u)) {
            if (bytes + k == length)
                break;
            if (j + 1 < units.size() && low(units[j + 1])) {
                k = 4;
                if (bytes + k > length)
                    break;
                c = (u << 10) + units[j + 1] - 0x35FDC00;
                j++;
            } else {
                c = 0xFFFD;
            }
        } else if (low(u)) {
            c = 0xFFFD;
        }
        put_utf8(text, c);
        bytes += k;
    }
    return {text, length, was_cut};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FakeFirmware &fw = fresh_loader();

    // The options in a block of exactly their size: the sanitizer reports
    // any read past them. An odd last byte is carried but not converted.
    std::vector<uint8_t> options(data, data + size);
    std::vector<uint16_t> units(size / 2);
    std::memcpy(units.data(), data, units.size() * 2);
    EFI_LOADED_IMAGE_PROTOCOL image{};
    image.LoadOptions = size != 0 ? options.data() : nullptr;
    image.LoadOptionsSize = static_cast<uint32_t>(size);

    int line_size = -1;
    char *line = load_options_to_command_line(&image, &line_size);
    FUZZ_CHECK(line != nullptr);

    Expected expected = model(units);
    FUZZ_CHECK(line_size == static_cast<int>(expected.length + 1));
    FUZZ_CHECK(std::strlen(line) == expected.text.size());
    FUZZ_CHECK(expected.text == line);
    std::string message = expected.cut ? "EFI stub: ERROR: Command line is too long: truncated to " +
                                             std::to_string(expected.length) + " bytes\r\n"
                                       : "";
    FUZZ_CHECK(fw.console_text() == message);
    FUZZ_CHECK(std::memcmp(options.data(), data, size) == 0);  // only read

    fw.boot_services()->FreePool(line);
    FUZZ_CHECK(fw.live_pool().empty());
    return 0;
}
