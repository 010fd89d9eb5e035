// libFuzzer target: the boot-option grammar on arbitrary command lines,
// against a model of the grammar and the option table: every flag must end
// as the model's, the line itself must stay unchanged and the parser's copy
// must be given back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "options/boot_options.h"
#include "options/command_line.h"
#include "fuzz_firmware.h"

namespace {

// The model's result, starting from the defaults. A flag added here must also be copied from the
// parser's global in LLVMFuzzerTestOneInput, since the comparison covers every field.
struct Flags {
    uint32_t log_level = LOG_LEVEL_DEFAULT;
    uint8_t noinitrd = 0, novamap = 0, disable_early_pci_dma = 0, nokaslr = 1, nochunk = 0, efi_cleared = 0;
    bool operator==(const Flags &) const = default;
};

bool space(uint8_t c)
{
    // The byte must be unsigned: as a signed char, 0xA0 would be negative and never match.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
}

// Compares whole entries, so "disable_early_pci_dma" is not found inside
// "no_disable_early_pci_dma".
bool in_list(const std::string &list, const std::string &item)
{
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        if (list.substr(start, comma == std::string::npos ? std::string::npos : comma - start) == item)
            return true;
        if (comma == std::string::npos)
            return false;
        start = comma + 1;
    }
}

// Returns false for "--", which ends the parsing.
bool apply(Flags &f, const std::string &param, const char *value)
{
    // With a value, as in "--=x", it is an unknown parameter and parsing goes on.
    if (param == "--" && value == nullptr)
        return false;
    if (param == "nokaslr") {
        f.nokaslr = 1;
    } else if (param == "quiet") {
        f.log_level = 4;
    } else if (param == "noinitrd") {
        f.noinitrd = 1;
    } else if (param == "efi" && value != nullptr) {
        std::string list = value;
        // An empty value is an empty list, which has no entries at all.
        auto has = [&](const char *item) { return !list.empty() && in_list(list, item); };
        // Assigned, not just set: a later efi= without nochunk clears it, while novamap stays once
        // given.
        f.nochunk = has("nochunk");
        if (has("novamap"))
            f.novamap = 1;
        f.efi_cleared = 0;
        if (has("disable_early_pci_dma"))
            f.disable_early_pci_dma = 1;
        // Tested after the positive form, so it wins when one list has both, in either order.
        if (has("no_disable_early_pci_dma"))
            f.disable_early_pci_dma = 0;
        if (has("debug"))
            f.log_level = 10;
    }
    return true;
}

Flags model(const char *line)
{
    Flags f;
    // Works on a copy, because the loop below writes NULs into the text.
    std::vector<uint8_t> t(line, line + strnlen(line, COMMAND_LINE_SIZE - 1));
    t.push_back(0);
    size_t pos = 0;
    while (space(t[pos]))
        pos++;
    while (t[pos] != 0) {
        bool quoted = t[pos] == '"';
        size_t start = pos + (quoted ? 1 : 0);
        bool in_quote = quoted;
        size_t e = start, split = SIZE_MAX;
        // White space inside double quotes does not end a parameter.
        for (; t[e] != 0 && (in_quote || !space(t[e])); e++) {
            // Only the first '=' splits, and not as the first character: "a=b=c" gives "a" and
            // "b=c", while "=x" is all name.
            if (split == SIZE_MAX && t[e] == '=' && e > start)
                split = e;
            if (t[e] == '"')
                in_quote = !in_quote;
        }
        const char *value = nullptr;
        if (split != SIZE_MAX) {
            t[split] = 0;
            size_t v = split + 1;
            if (t[v] == '"') {
                v++;
                // For efi="debug" this drops the closing quote, leaving the value debug.
                if (t[e - 1] == '"')
                    t[e - 1] = 0;
            }
            value = reinterpret_cast<const char *>(&t[v]);
        }
        // Here the quotes surround the whole parameter, as in "efi=debug"; start has already
        // skipped the opening one.
        if (quoted && e > start && t[e - 1] == '"')
            t[e - 1] = 0;
        size_t next = e;
        if (t[e] != 0) {
            t[e] = 0;
            // Steps over the separator just overwritten with a NUL. At the line's end next stays
            // on the final NUL, which stops the loop.
            next = e + 1;
        }
        std::string param(reinterpret_cast<const char *>(&t[start]));
        std::string value_text = value ? value : "";
        if (!apply(f, param, value ? value_text.c_str() : nullptr))
            break;
        pos = next;
        while (space(t[pos]))
            pos++;
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FakeFirmware &fw = fresh_loader();
    std::vector<char> line(data, data + size);
    line.push_back(0);
    const std::vector<char> before = line;

    FUZZ_CHECK(parse_boot_options(line.data()) == EFI_SUCCESS);
    Flags got;
    got.log_level = log_level;
    got.noinitrd = noinitrd_flag;
    got.novamap = novamap_flag;
    got.disable_early_pci_dma = disable_early_pci_dma_flag;
    got.nokaslr = nokaslr_flag;
    got.nochunk = nochunk_flag;
    got.efi_cleared = efi_cleared_flag;
    FUZZ_CHECK(got == model(line.data()));
    FUZZ_CHECK(line == before);
    FUZZ_CHECK(fw.live_pool().empty());
    return 0;
}
