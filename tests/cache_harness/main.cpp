// Cache harness: a bare program for QEMU's "none" machine that calls the
// start-up code's cache and MMU operations directly and reports what they
// did. The semihosting command line picks the mode:
//   table                        the table of processor families as linked
//   ops REGSET                   enable, clean, disable and clean with the
//                                caches regarded off, on this processor
//   lines                        instructions per ARMv7 per-line clean
//   reads RAM_END SIZE           loads of the clean by displacement
//   pagetable DEST FLAGS CODE    the section table built from CODE
// The host driver judges the report; the exit code is 0 when the report is
// complete, 2 after an unexpected exception, 3 for a bad command line.
#include "harness.h"
#include "report.h"
#include "semihosting.h"

abort_counter data_abort_counter;

namespace {

constexpr uint32_t MAX_ARGS = 6;

bool parse_hex(const char *text, uint32_t *value)
{
    uint32_t result = 0;
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        char c = *text;
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        result = (result << 4) | digit;
    }
    *value = result;
    return true;
}

uint32_t split(char *line, const char *args[])
{
    uint32_t count = 0;
    while (*line != '\0' && count < MAX_ARGS) {
        while (*line == ' ')
            *line++ = '\0';
        if (*line == '\0')
            break;
        args[count++] = line;
        while (*line != '\0' && *line != ' ')
            ++line;
    }
    return count;
}

int run(uint32_t argc, const char *args[])
{
    uint32_t v[3];
    if (argc == 2 && same_text(args[1], "table")) {
        report_table();
        return 0;
    }
    if (argc == 3 && same_text(args[1], "ops"))
        return run_ops(args[2]);
    if (argc == 2 && same_text(args[1], "lines"))
        return run_lines();
    if (argc == 4 && same_text(args[1], "reads") && parse_hex(args[2], &v[0]) && parse_hex(args[3], &v[1]))
        return run_reads(v[0], v[1]);
    if (argc == 5 && same_text(args[1], "pagetable") && parse_hex(args[2], &v[0]) && parse_hex(args[3], &v[1]) &&
        parse_hex(args[4], &v[2]))
        return run_page_table(v[0], v[1], v[2]);
    return 3;
}

}  // namespace

bool same_text(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

extern "C" [[noreturn]] void report_trap(uint32_t kind, uint32_t address)
{
    static const char *const names[] = {
        "?", "undefined-instruction", "svc", "prefetch-abort", "data-abort", "unused", "irq", "fiq"};
    report_begin("trap");
    report_text("kind", names[kind & 7]);
    report_hex("at", address);
    report_end();
    semihosting_exit(2);
}

extern "C" [[noreturn]] void harness_main()
{
    static char line[256];
    const char *args[MAX_ARGS];
    uint32_t argc = 0;
    if (semihosting_command_line(line, sizeof line))
        argc = split(line, args);
    int result = run(argc, args);
    if (result == 3) {
        report_begin("usage");
        report_end();
    }
    report_begin("done");
    report_end();
    semihosting_exit(result);
}

extern "C" void *memset(void *dest, int value, unsigned int size)
{
    auto *d = static_cast<unsigned char *>(dest);
    while (size-- != 0)
        *d++ = static_cast<unsigned char>(value);
    return dest;
}

extern "C" void *memcpy(void *dest, const void *src, unsigned int size)
{
    auto *d = static_cast<unsigned char *>(dest);
    auto *s = static_cast<const unsigned char *>(src);
    while (size-- != 0)
        *d++ = *s++;
    return dest;
}
