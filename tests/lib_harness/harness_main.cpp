// The division harness: runs the image's four division entries on the
// cases its driver placed at kTableAddress and reports every mismatch, or
// calls one entry with a zero divisor, which must end in
// report_division_by_zero and never return. The expected values come from
// the driver; the harness itself divides nothing.
#include <stdint.h>

#include "fatal_halt.h"

extern "C" {
void __aeabi_uidiv(void);
void __aeabi_uidivmod(void);
void __aeabi_idiv(void);
void __aeabi_idivmod(void);

struct CallResult {
    uint32_t r0, r1, kept;
};
void call_division(void (*entry)(void), uint32_t dividend, uint32_t divisor, CallResult *result);

[[noreturn]] void harness_main(void);
[[noreturn]] void report_exception(uint32_t vector, uint32_t return_address);
}

namespace {

// Written by the driver: a header, then `count` cases.
constexpr uint32_t kTableAddress = 0x00100000;
constexpr uint32_t kTableMagic = 0x43564944;  // "DIVC"

struct TableHeader {
    uint32_t magic;
    uint32_t mode;  // 0: check every case; k: entry k - 1 on case 0 only
    uint32_t count;
};

struct Case {
    uint32_t dividend, divisor;
    uint32_t unsigned_quotient, unsigned_remainder;
    uint32_t signed_quotient, signed_remainder;
};

// Exit codes the driver tells apart.
enum ExitCode : uint32_t {
    kPassed = 0,
    kMismatches = 1,
    kReturnedFromZeroDivisor = 2,
    kDivisionByZeroReported = 3,
    kException = 4,
    kBadTable = 5,
};

struct Entry {
    const char *name;
    void (*call)(void);
    bool is_signed;
    bool has_remainder;
};

const Entry entries[] = {
    {"__aeabi_uidiv", __aeabi_uidiv, false, false},
    {"__aeabi_uidivmod", __aeabi_uidivmod, false, true},
    {"__aeabi_idiv", __aeabi_idiv, true, false},
    {"__aeabi_idivmod", __aeabi_idivmod, true, true},
};
constexpr uint32_t kEntryCount = sizeof entries / sizeof entries[0];
constexpr uint32_t kMaxReported = 20;

const char *entry_under_zero_divisor = "none";

uint32_t semihosting_call(uint32_t operation, const void *argument)
{
    register uint32_t r0 asm("r0") = operation;
    register const void *r1 asm("r1") = argument;
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

[[noreturn]] void exit_with(uint32_t code)
{
    const uint32_t block[2] = {0x20026, code};  // ADP_Stopped_ApplicationExit
    semihosting_call(0x20, block);              // SYS_EXIT_EXTENDED
    for (;;) {
    }
}

struct Hex {
    uint32_t value;
};
struct Decimal {
    uint32_t value;
};

// One output line, built without a C library and without dividing.
class Line {
public:
    Line &operator<<(const char *text)
    {
        while (*text && length_ < sizeof text_ - 2)
            text_[length_++] = *text++;
        return *this;
    }
    Line &operator<<(Hex hex)
    {
        for (int shift = 28; shift >= 0; shift -= 4)
            if (length_ < sizeof text_ - 2)
                text_[length_++] = "0123456789abcdef"[(hex.value >> shift) & 0xf];
        return *this;
    }
    // Decimal without division: by subtracting powers of ten.
    Line &operator<<(Decimal decimal)
    {
        static const uint32_t powers[] = {1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
        uint32_t value = decimal.value;
        bool started = false;
        for (uint32_t power : powers) {
            char digit = '0';
            while (value >= power) {
                value -= power;
                ++digit;
            }
            if ((digit != '0' || started || power == 1) && length_ < sizeof text_ - 2) {
                started = true;
                text_[length_++] = digit;
            }
        }
        return *this;
    }
    void print()
    {
        text_[length_++] = '\n';
        text_[length_] = 0;
        semihosting_call(0x04, text_);  // SYS_WRITE0
        length_ = 0;
    }

private:
    char text_[192];
    uint32_t length_ = 0;
};

// Checks every entry on one case; returns the number of mismatches.
uint32_t check_case(const Case &c, uint32_t reported_so_far)
{
    uint32_t mismatches = 0;
    for (const Entry &entry : entries) {
        CallResult result;
        call_division(entry.call, c.dividend, c.divisor, &result);
        uint32_t quotient = entry.is_signed ? c.signed_quotient : c.unsigned_quotient;
        uint32_t remainder = entry.is_signed ? c.signed_remainder : c.unsigned_remainder;
        bool right = result.r0 == quotient && (!entry.has_remainder || result.r1 == remainder);
        if (right && result.kept)
            continue;
        if (reported_so_far + mismatches < kMaxReported) {
            Line line;
            line << "mismatch " << entry.name << " dividend=" << Hex{c.dividend} << " divisor=" << Hex{c.divisor}
                 << ": r0=" << Hex{result.r0};
            if (entry.has_remainder)
                line << " r1=" << Hex{result.r1};
            line << ", expected r0=" << Hex{quotient};
            if (entry.has_remainder)
                line << " r1=" << Hex{remainder};
            if (!result.kept)
                line << "; r4-r11 or sp changed";
            line.print();
        }
        ++mismatches;
    }
    return mismatches;
}

}  // namespace

extern "C" void harness_main(void)
{
    const auto *header = reinterpret_cast<const TableHeader *>(kTableAddress);
    const auto *cases = reinterpret_cast<const Case *>(header + 1);
    Line line;
    if (header->magic != kTableMagic || header->mode > kEntryCount || header->count == 0) {
        line << "no case table at " << Hex{kTableAddress};
        line.print();
        exit_with(kBadTable);
    }

    if (header->mode != 0) {
        const Entry &entry = entries[header->mode - 1];
        entry_under_zero_divisor = entry.name;
        CallResult result;
        call_division(entry.call, cases[0].dividend, cases[0].divisor, &result);
        line << entry.name << " returned r0=" << Hex{result.r0} << " r1=" << Hex{result.r1} << " for divisor "
             << Hex{cases[0].divisor};
        line.print();
        exit_with(kReturnedFromZeroDivisor);
    }

    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < header->count; ++i)
        mismatches += check_case(cases[i], mismatches);
    line << "checked " << Decimal{header->count} << " cases, " << Decimal{mismatches} << " mismatches";
    line.print();
    exit_with(mismatches ? kMismatches : kPassed);
}

// The image halts here for good; the harness reports that it got here and
// from which entry, and exits.
extern "C" void report_division_by_zero(void)
{
    Line line;
    line << "report_division_by_zero reached from " << entry_under_zero_divisor;
    line.print();
    exit_with(kDivisionByZeroReported);
}

extern "C" void report_exception(uint32_t vector, uint32_t return_address)
{
    Line line;
    line << "exception vector=" << Decimal{vector} << " lr=" << Hex{return_address};
    line.print();
    exit_with(kException);
}
