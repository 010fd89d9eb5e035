// Comparisons of recorded registers with what an operation may change.
#ifndef HYP_HARNESS_EXPECT_H
#define HYP_HARNESS_EXPECT_H

#include "harness.h"
#include "text_line.h"

constexpr uint32_t reg_bit(unsigned n)
{
    return 1u << n;
}
constexpr uint32_t LR_BIT = 1u << 13;
constexpr uint32_t FLAGS_BIT = 1u << 14;

// A patterned call: what went into r0 and r1, and which of r0-r12, lr and
// the flags it may change.
struct call_rule {
    uint32_t r0;
    uint32_t r1;
    uint32_t may_change;
};

// The value a patterned call put into rn (n < 13).
inline uint32_t value_put(const call_rule &rule, unsigned n)
{
    return n == 0 ? rule.r0 : n == 1 ? rule.r1 : pattern(n);
}

// True when every register, the flags, sp and the mode the rule keeps came
// back as they went in; otherwise why names the first one that did not.
bool snapshot_kept(const reg_snapshot &snap, const call_rule &rule, uint32_t mode, text_line &why);

// True when a catcher saw r0-r12 as the patterned call put them, except
// those in may_change; otherwise why names the first one that differs.
bool entry_kept(const hyp_entry &entry, const call_rule &rule, text_line &why);

// "found 0x... (expected 0x...)"
text_line found_expected(uint32_t found, uint32_t expected);

#endif
