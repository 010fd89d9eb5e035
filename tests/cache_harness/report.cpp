/*
 * Builds one report line at a time in a static buffer and hands it to semihosting in a single
 * write. report_begin restarts the buffer, the field functions append to it, and report_end adds
 * the newline and writes, so one line must be ended before the next begins.
 */
#include "report.h"

#include "harness.h"
#include "semihosting.h"

namespace {

char line[512];
uint32_t length;

void append(const char *text)
{
    while (*text != '\0' && length + 2 < sizeof line)
        line[length++] = *text++;
    line[length] = '\0';
}

}  // namespace

void report_begin(const char *stage, const char *suffix)
{
    length = 0;
    append(stage);
    append(suffix);
}

void report_hex(const char *key, uint32_t value)
{
    // Filled from the last digit back, so leading zeros stay: 0x1f gives "0000001f".
    char digits[9];
    for (int i = 7; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    digits[8] = '\0';
    report_text(key, digits);
}

void report_text(const char *key, const char *value)
{
    append(" ");
    append(key);
    append("=");
    append(value);
}

void report_end()
{
    append("\n");
    semihosting_write(line);
}

void report_registers(const char *stage, const char *suffix, const harness_registers &regs)
{
    static const char *const names[] = {"r0", "r1", "r2", "r3",  "r4",  "r5", "r6",
                                        "r7", "r8", "r9", "r10", "r11", "r12"};
    report_begin(stage, suffix);
    for (uint32_t i = 0; i < 13; ++i)
        report_hex(names[i], regs.r[i]);
    report_hex("sp", regs.sp);
    report_hex("lr", regs.lr);
    report_hex("cpsr", regs.cpsr);
    report_hex("spsr", regs.spsr);
    report_end();
}
