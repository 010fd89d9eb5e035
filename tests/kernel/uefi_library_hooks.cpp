// What the image's string, division and device tree library objects, which
// the UEFI checks link, expect of their surroundings: a failed check ends
// the test kernel's run with a verdict instead of a silent halt.
#include "check_report.h"

namespace {

[[noreturn]] void fail_run(const char *what)
{
    text_line line;
    line.add("RESULT: FAIL ").add(what).add("\n");
    line.write();
    semihosting::exit(1);
}

}  // namespace

extern "C" {

[[noreturn]] void report_buffer_overflow(const char *)
{
    fail_run("strnlen check in the tree library");
}

[[noreturn]] void report_division_by_zero(void)
{
    fail_run("division by zero");
}

}  // extern "C"
