/*
 * Compares registers recorded after a patterned call or at a HYP catch with the values that went
 * in, skipping those the rule lets change. The checks run in a fixed order and stop at the first
 * mismatch, which goes into why with the found and expected values. When nothing differs, why gets
 * "kept" instead.
 */
#include "harness_expect.h"

#include "kernel_entry_contract.h"

namespace {

void name_register(text_line &line, unsigned n)
{
    // Index 13 means lr here, matching LR_BIT, and not sp as in the processor's own numbering.
    if (n == 13) {
        line.add("lr");
        return;
    }
    line.add("r").add_decimal(n);
}

void differs(text_line &why, unsigned n, uint32_t found, uint32_t expected)
{
    name_register(why, n);
    why.add(" ").add_hex(found).add(" (expected ").add_hex(expected).add(")");
}

}  // namespace

text_line found_expected(uint32_t found, uint32_t expected)
{
    text_line line;
    line.add_hex(found).add(" (expected ").add_hex(expected).add(")");
    return line;
}

bool snapshot_kept(const reg_snapshot &snap, const call_rule &rule, uint32_t mode, text_line &why)
{
    for (unsigned n = 0; n < 13; ++n) {
        if (!(rule.may_change & reg_bit(n)) && snap.r[n] != value_put(rule, n)) {
            differs(why, n, snap.r[n], value_put(rule, n));
            return false;
        }
    }
    if (!(rule.may_change & LR_BIT) && snap.lr != LR_PATTERN) {
        differs(why, 13, snap.lr, LR_PATTERN);
        return false;
    }
    if (!(rule.may_change & FLAGS_BIT) && (snap.cpsr & FLAGS_MASK) != FLAGS_PATTERN) {
        why.add("flags ").add_hex(snap.cpsr & FLAGS_MASK).add(" (expected ").add_hex(FLAGS_PATTERN).add(")");
        return false;
    }
    // No bit of may_change covers sp or the mode, so both are checked under every rule.
    if (snap.sp != snap.sp_before) {
        why.add("sp ").add_hex(snap.sp).add(" (expected ").add_hex(snap.sp_before).add(")");
        return false;
    }
    if ((snap.cpsr & CPSR_MODE_MASK) != mode) {
        why.add("mode ").add_hex(snap.cpsr & CPSR_MODE_MASK).add(" (expected ").add_hex(mode).add(")");
        return false;
    }
    why.add("kept");
    return true;
}

// Looks at r0-r12 only; lr, flags, sp and mode are left to the caller.
bool entry_kept(const hyp_entry &entry, const call_rule &rule, text_line &why)
{
    for (unsigned n = 0; n < 13; ++n) {
        if (!(rule.may_change & reg_bit(n)) && entry.r[n] != value_put(rule, n)) {
            differs(why, n, entry.r[n], value_put(rule, n));
            return false;
        }
    }
    why.add("kept");
    return true;
}
