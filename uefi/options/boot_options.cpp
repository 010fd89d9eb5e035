#include "options/boot_options.h"

#include <string.h>

#include "options/boot_option_flags.h"
#include "options/character_ranges.h"
#include "options/command_line.h"
#include "firmware/loader_globals.h"
#include "options/video_option.h"

namespace {

constexpr uint32_t LOG_LEVEL_QUIET = 4;   // error messages only
constexpr uint32_t LOG_LEVEL_DEBUG = 10;  // debug messages as well

constexpr char QUOTE = '"';
constexpr char VIDEO_PREFIX[] = "efifb:";
constexpr size_t VIDEO_PREFIX_LENGTH = sizeof(VIDEO_PREFIX) - 1;

// White space as Latin-1 has it: tab to carriage return, space and the
// no-break space 0xA0.
bool is_space(char c)
{
    uint8_t byte = static_cast<uint8_t>(c);
    return is_ascii_space(byte) || byte == 0xA0;
}

// Each item has its own effect, in this order whatever the list's order.
void apply_efi_list(const char *list)
{
    nochunk_flag = has_comma_option(list, "nochunk");
    if (has_comma_option(list, "novamap"))
        novamap_flag = 1;
    efi_cleared_flag = 0;
    if (has_comma_option(list, "disable_early_pci_dma"))
        disable_early_pci_dma_flag = 1;
    if (has_comma_option(list, "no_disable_early_pci_dma"))
        disable_early_pci_dma_flag = 0;
    if (has_comma_option(list, "debug"))
        log_level = LOG_LEVEL_DEBUG;
}

// Unknown options are the kernel's, "dtb=" and "initrd=" are read from the
// raw load options elsewhere: all of them pass without a word.
void apply_option(const char *param, const char *value)
{
    if (strcmp(param, "nokaslr") == 0) {
        nokaslr_flag = 1;
    } else if (strcmp(param, "quiet") == 0) {
        log_level = LOG_LEVEL_QUIET;
    } else if (strcmp(param, "noinitrd") == 0) {
        noinitrd_flag = 1;
    } else if (strcmp(param, "efi") == 0) {
        if (value != nullptr)
            apply_efi_list(value);
    } else if (strcmp(param, "video") == 0) {
        if (value != nullptr && strncmp(value, VIDEO_PREFIX, VIDEO_PREFIX_LENGTH) == 0)
            parse_video_option(value + VIDEO_PREFIX_LENGTH);
    }
}

}  // namespace

char *skip_whitespace(char *text)
{
    while (is_space(*text))
        text++;
    return text;
}

bool has_comma_option(const char *list, const char *item)
{
    size_t n = strlen(item);
    const char *p = list;
    while (*p != 0) {
        if (strncmp(p, item, n) == 0 && (p[n] == ',' || p[n] == 0))
            return true;
        while (*p != 0 && *p != ',')
            p++;
        if (*p == ',')
            p++;
    }
    return false;
}

char *split_next_option(char *text, char **param, char **value)
{
    bool in_quote = *text == QUOTE;
    bool started_quoted = in_quote;
    char *option = in_quote ? text + 1 : text;

    // e ends on the terminating NUL or white space; '=' splits only once and
    // never as the first byte.
    uint32_t e = 0;
    uint32_t split = 0;
    for (;; e++) {
        char c = option[e];
        if (c == 0 || (is_space(c) && !in_quote))
            break;
        if (split == 0 && c == '=' && e > 0)
            split = e;
        if (c == QUOTE)
            in_quote = !in_quote;
    }

    *param = option;
    *value = nullptr;
    if (split != 0) {
        option[split] = 0;
        char *v = option + split + 1;
        if (*v == QUOTE) {
            v++;
            if (option[e - 1] == QUOTE)
                option[e - 1] = 0;
        }
        *value = v;
    }
    if (started_quoted && e > 0 && option[e - 1] == QUOTE)
        option[e - 1] = 0;

    char *next = option + e;
    if (*next != 0)
        *next++ = 0;
    return skip_whitespace(next);
}

EFI_STATUS parse_boot_options(const char *command_line)
{
    if (command_line == nullptr)
        return EFI_SUCCESS;

    EFI_BOOT_SERVICES *bs = system_table->BootServices;
    size_t length = strnlen(command_line, COMMAND_LINE_SIZE - 1);
    char *copy;
    EFI_STATUS status = bs->AllocatePool(EfiLoaderData, length + 1, reinterpret_cast<VOID **>(&copy));
    if (EFI_ERROR(status))
        return status;
    memcpy(copy, command_line, length);
    copy[length] = 0;

    char *position = skip_whitespace(copy);
    while (*position != 0) {
        char *param;
        char *value;
        position = split_next_option(position, &param, &value);
        if (value == nullptr && strcmp(param, "--") == 0)
            break;
        apply_option(param, value);
    }

    bs->FreePool(copy);
    return EFI_SUCCESS;
}
