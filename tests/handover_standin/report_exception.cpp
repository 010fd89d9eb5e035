// An exception that the hand-over should never raise into the stand-in: say
// which, where, and end QEMU with its own exit code (10 + slot for the PL1
// vectors, 20 + slot for the HYP ones).
#include <stdint.h>

#include "semihosting.h"
#include "text_line.h"

namespace {

const char *slot_name(uint32_t exit_code)
{
    static const char *const pl1[] = {
        "reset", "undefined instruction", "supervisor call", "prefetch abort", "data abort", "reserved", "IRQ", "FIQ"};
    static const char *const hyp[] = {
        "reserved", "undefined instruction", "HVC in HYP mode", "prefetch abort", "data abort", "HYP trap", "IRQ",
        "FIQ"};
    return exit_code >= 20 ? hyp[exit_code - 20] : pl1[exit_code - 10];
}

}  // namespace

extern "C" [[noreturn]] void report_exception(uint32_t exit_code, uint32_t return_address)
{
    text_line line;
    line.add("handover standin: unexpected ").add(exit_code >= 20 ? "HYP " : "").add(slot_name(exit_code));
    line.add(" exception, lr ").add_hex(return_address).add("\n");
    line.write();
    semihosting::exit(exit_code);
}
