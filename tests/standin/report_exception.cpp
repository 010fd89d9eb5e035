// An exception that no boot should raise: say which, where, and end QEMU
// with an exit code of its own (10 + the vector slot).
#include <stdint.h>

#include "semihosting.h"
#include "text_line.h"

namespace {

const char *slot_name(uint32_t slot)
{
    // clang-format off
    switch (slot) {
    case 0: return "reset";
    case 1: return "undefined instruction";
    case 2: return "supervisor call";
    case 3: return "prefetch abort";
    case 4: return "data abort";
    case 5: return "HYP trap";
    case 6: return "IRQ";
    default: return "FIQ";
    }
    // clang-format on
}

}  // namespace

extern "C" [[noreturn]] void report_exception(uint32_t slot, uint32_t return_address, uint32_t spsr)
{
    text_line line;
    line.add("standin: unexpected ").add(slot_name(slot)).add(" exception, lr ").add_hex(return_address);
    line.add(", SPSR ").add_hex(spsr).add("\n");
    line.write();
    semihosting::exit(10 + slot);
}
