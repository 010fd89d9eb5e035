// The verdict of the test kernel: one line per check, then the summary line
// "RESULT: PASS" or "RESULT: FAIL" with the names of the failed checks, and
// QEMU's exit code 0 only when every check held.
#ifndef TEST_KERNEL_CHECK_REPORT_H
#define TEST_KERNEL_CHECK_REPORT_H

#include "text_line.h"

class check_report {
public:
    // Prints "NAME: DETAILS ok" or "NAME: DETAILS WRONG".
    void result(const char *name, bool ok, const text_line &details)
    {
        text_line line;
        line.add(name).add(": ").add(details.text()).add(ok ? " ok\n" : " WRONG\n");
        line.write();
        if (!ok) {
            failed_.add(" ").add(name);
            passed_ = false;
        }
    }

    [[noreturn]] void finish()
    {
        text_line line;
        line.add(passed_ ? "RESULT: PASS" : "RESULT: FAIL").add(failed_.text()).add("\n");
        line.write();
        semihosting::exit(passed_ ? 0 : 1);
    }

private:
    text_line failed_;
    bool passed_ = true;
};

#endif
