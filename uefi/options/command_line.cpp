#include "options/command_line.h"

#include "firmware/bounded_format.h"
#include "firmware/console.h"
#include "firmware/loader_globals.h"
#include "options/character_ranges.h"
#include "tpm/tagged_event.h"

namespace {

bool is_high_surrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Only white space below 0x80 can be a cut point (tab to carriage return,
// and space); U+00A0 is none.
bool is_cut_space(uint32_t unit)
{
    return is_ascii_space(unit);
}

// UTF-8 bytes of the line in units[0 .. count), with the byte sizes the
// "%ls" conversion writes, so that the conversion ends exactly there.
uint32_t command_line_length(const CHAR16 *units, uint32_t count)
{
    uint32_t n = 0;
    uint32_t cut = 0;  // bytes before the last white space outside quotes
    bool in_quote = false;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t unit = units[i];
        if (unit == 0 || unit == u'\n')
            return n;
        if (unit < 0x80) {
            if (unit == u'"')
                in_quote = !in_quote;
            else if (!in_quote && is_cut_space(unit))
                cut = n;
            n += 1;
        } else if (unit < 0x800) {
            n += 2;
        } else {
            n += 3;
            if (is_high_surrogate(unit)) {
                // A high surrogate at the very end is left out by the
                // conversion; with its partner it makes one 4-byte character.
                if (i + 1 == count) {
                    n -= 3;
                } else if (is_low_surrogate(units[i + 1])) {
                    n += 1;
                    i++;
                }
            }
        }
        if (n >= COMMAND_LINE_SIZE) {
            console_printf(LOG_ERROR "ERROR: Command line is too long: truncated to %d bytes\n", cut);
            return cut;
        }
    }
    return n;
}

}  // namespace

char *load_options_to_command_line(EFI_LOADED_IMAGE_PROTOCOL *image, int *command_line_size)
{
    const CHAR16 *options = static_cast<const CHAR16 *>(image->LoadOptions);
    uint32_t options_size = image->LoadOptionsSize;

    // The raw bytes, before anything reads them, all of them.
    if (options_size != 0 && options != nullptr)
        measure_tagged_event(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(options)), options_size,
                             TAGGED_EVENT_LOAD_OPTIONS);

    uint32_t length = options == nullptr ? 0 : command_line_length(options, options_size / 2);

    char *line;
    if (EFI_ERROR(
            system_table->BootServices->AllocatePool(EfiLoaderData, length + 1, reinterpret_cast<VOID **>(&line))))
        return nullptr;
    snprintf(line, length + 1, "%.*ls", static_cast<int>(length), options);
    *command_line_size = static_cast<int>(length + 1);
    return line;
}
