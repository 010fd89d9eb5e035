#!/usr/bin/env python3
"""Runs the cache harness under QEMU for one case of the table and judges its report.

    cache_cases.py --list
    cache_cases.py --harness CACHE_HARNESS.ELF CASE

The harness (tests/cache_harness of the target build) calls the start-up
code's cache and MMU operations directly on QEMU's "none" machine and reports
registers and CP15 state; this driver holds what each processor family's
routines must do and compares. QEMU has no cache model: cache maintenance is
invisible, so the checks are on register state, the page directory, traps,
the per-line clean's instruction count and the displacement reads' aborts.

Kinds of case:
  table      the 19 rows of the family table as linked
  ops.*      enable, clean, disable and clean with r4 bit 0 set, on one
             processor model (or a model with its MIDR overridden to reach a
             row that no model has)
  lines.*    the ARMv7 per-line clean's line count over chosen ranges
  reads.*    size and step of the clean by displacement reads
  pagetable.*  mmu_build_section_table run from chosen addresses
"""
import argparse
import os
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import qemu_base  # noqa: E402

QEMU_TIMEOUT = 30

# cpu_cache_op_table as it must be linked: row -> (MIDR value, MIDR mask,
# enable, disable, flush).
ROWS = {
    1: (0x41000000, 0xff00f000, "return", "return", "return"),
    2: (0x41007000, 0xfff8fe00, "return", "return", "return"),
    3: (0x41807200, 0xffffff00, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "return"),
    4: (0x41007400, 0xff00ff00, "mpu740_cache_enable", "mpu740_cache_disable", "mpu740_cache_flush"),
    5: (0x41009400, 0xff00ff00, "mpu940_cache_enable", "mpu940_cache_disable", "mpu940_cache_flush"),
    6: (0x41069260, 0xff0ffff0, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv5_cache_flush_test_clean"),
    7: (0x00007000, 0x0000f000, "return", "return", "return"),
    8: (0x4401a100, 0xffffffe0, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv4_cache_flush_by_reads"),
    9: (0x6901b110, 0xfffffff0, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv4_cache_flush_by_reads"),
    10: (0x56056900, 0xffffff00, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv4_cache_flush_by_reads"),
    11: (0x56158000, 0xfffff000, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv5_cache_flush_test_clean"),
    12: (0x56050000, 0xff0f0000, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv5_cache_flush_test_clean"),
    13: (0x66015261, 0xff01fff1, "part526_mmu_cache_enable", "armv4_mmu_cache_disable", "part526_cache_flush"),
    14: (0x00020000, 0x000f0000, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv4_cache_flush_by_reads"),
    15: (0x00050000, 0x000f0000, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv4_cache_flush_by_reads"),
    16: (0x00060000, 0x000f0000, "armv4_mmu_cache_enable", "armv4_mmu_cache_disable", "armv5_cache_flush_test_clean"),
    17: (0x0007b000, 0x000ff000, "armv6_mmu_cache_enable", "armv4_mmu_cache_disable", "armv6_cache_flush"),
    18: (0x000f0000, 0x000f0000, "armv7_mmu_cache_enable", "armv7_mmu_cache_disable", "armv7_cache_flush_range"),
    19: (0x00000000, 0x00000000, "return", "return", "return"),
}

SLOT_OFFSET = {"enable": 8, "disable": 12, "flush": 16}

SCTLR_M, SCTLR_CP15BEN = 1 << 0, 1 << 5

# SCTLR bits each enable routine sets and clears (the ARMv7 one adds M with
# a virtual memory system).
ENABLE_SCTLR = {
    "armv4_mmu_cache_enable": (0x0000503d, 0),
    "armv6_mmu_cache_enable": (0x0040503d, 0x00000002),
    "part526_mmu_cache_enable": (0x0000100d, 0),
    "armv7_mmu_cache_enable": (0x0040503c, 0x10000002),
    "mpu940_cache_enable": (0x0000102d, 0),
    "mpu740_cache_enable": (0x0000000d, 0),
}
PRE_V7_MMU_ENABLES = {"armv4_mmu_cache_enable", "armv6_mmu_cache_enable", "part526_mmu_cache_enable"}
MPU_AFTER_ENABLE = {
    "mpu940_cache_enable": {"region7_d": 0x3f, "region7_i": 0x3f, "cacheable_d": 0x80, "cacheable_i": 0x80,
                            "bufferable": 0x80, "access_d": 0xc000, "access_i": 0xc000},
    "mpu740_cache_enable": {"region7_d": 0x3f, "cacheable_d": 0x80, "bufferable": 0x80, "access_d": 0xc000},
}
DISABLE_CLEARS = {
    "armv4_mmu_cache_disable": 0xd,
    "armv7_mmu_cache_disable": 0x5,
    "mpu940_cache_disable": 0xd,
    "mpu740_cache_disable": 0xd,
}
# Flush routines that still work with r4 bit 0 set; every other one returns
# at once then.
FLUSH_WORKS_WITH_CACHES_OFF = {"armv6_cache_flush", "armv7_cache_flush_range"}

# Registers each operation must leave unchanged (lr: back at the caller).
KEEPS = {
    "enable": ["r4", "r5", "r7", "r8", "sp", "spsr"],
    "disable": ["r4", "r5", "r6", "r7", "r8", "r10", "r11", "sp", "spsr"],
    "flush": ["r4", "r5", "r6", "r7", "r8", "sp", "spsr"],
}
# What the dispatch alone changes: a return slot, or a routine that returns
# at once, leaves every other register as it came.
DISPATCH_CHANGES = {"r1", "r2", "r3", "r9", "r12"}

# MIDRs of QEMU's models (as the models report them).
MIDR = {
    "arm946": 0x41059461, "arm926": 0x41069265, "sa1100": 0x4401a11b, "sa1110": 0x6901b119,
    "ti925t": 0x54029252, "pxa250": 0x69052100, "pxa255": 0x69052d00, "pxa270": 0x69054110,
    "arm1026": 0x4106a262, "arm1136": 0x4117b363, "arm1136-r2": 0x4107b362, "arm1176": 0x410fb767,
    "arm11mpcore": 0x410fb022, "cortex-a7": 0x410fc075, "cortex-a8": 0x410fc080,
    "cortex-a9": 0x410fc090, "cortex-a15": 0x414fc0f0, "max": 0x411fd070, "cortex-r5": 0x411fc153,
}


@dataclass
class OpsCase:
    model: str
    row: int
    registers: str          # the harness's CP15 register set of the model
    midr: int = None         # set through the midr= property
    vmsa: bool = True
    sctlr_fixed: int = 0     # SCTLR bits the model does not let change

    @property
    def name(self):
        if self.midr is None:
            return f"ops.{self.model}"
        return f"ops.row{self.row:02d}_on_{self.model}"


OPS_CASES = [
    # QEMU's 946 keeps SCTLR.M clear (the protection unit cannot be switched on).
    OpsCase("arm946", 5, "pmsa5", sctlr_fixed=SCTLR_M),
    OpsCase("arm926", 6, "vmsa5"),
    OpsCase("sa1100", 8, "vmsa5"),
    OpsCase("sa1110", 9, "vmsa5"),
    OpsCase("ti925t", 14, "vmsa5"),
    OpsCase("pxa250", 15, "vmsa5"),
    OpsCase("pxa255", 15, "vmsa5"),
    OpsCase("pxa270", 15, "vmsa5"),
    OpsCase("arm1026", 16, "vmsa5"),
    OpsCase("arm1136", 17, "vmsa6"),
    OpsCase("arm1136-r2", 17, "vmsa6"),
    OpsCase("arm1176", 18, "vmsa6"),
    OpsCase("arm11mpcore", 18, "vmsa6"),
    OpsCase("cortex-a7", 18, "vmsa6"),
    OpsCase("cortex-a8", 18, "vmsa6"),
    OpsCase("cortex-a9", 18, "vmsa6"),
    OpsCase("cortex-a15", 18, "vmsa6"),
    OpsCase("max", 18, "vmsa6"),
    OpsCase("cortex-r5", 18, "none", vmsa=False),
    # Rows no model has, through midr= on a model whose CP15 the row's
    # routines can drive.
    OpsCase("arm926", 1, "vmsa5", midr=0x41000f00),
    OpsCase("arm926", 2, "vmsa5", midr=0x41007100),
    OpsCase("arm926", 3, "vmsa5", midr=0x41807200),   # row 3 before row 7
    OpsCase("arm946", 4, "pmsa5", midr=0x41807400, sctlr_fixed=SCTLR_M),
    OpsCase("arm926", 7, "vmsa5", midr=0x54007700),
    OpsCase("arm926", 10, "vmsa5", midr=0x56056900),
    OpsCase("arm926", 11, "vmsa5", midr=0x56158040),  # row 11 before row 15
    OpsCase("arm926", 12, "vmsa5", midr=0x56456100),
    OpsCase("arm926", 13, "vmsa5", midr=0x66015261),
    OpsCase("arm926", 19, "vmsa5", midr=0x41149200),  # ARM, ARMv4, no listed part
]

# The per-line clean: models with the cycle counter, and their D-cache line
# (CTR.DminLine; QEMU's cortex-r5 reads CTR as 0, so 4-byte lines).
LINE_CASES = {"cortex-a15": 64, "cortex-a7": 64, "max": 64, "cortex-r5": 4}


@dataclass
class ReadsCase:
    model: str
    ctr: int                # CTR as QEMU's model reads it
    midr: int = None

    @property
    def name(self):
        suffix = "" if self.midr is None else f"_midr_{self.midr:08x}"
        return f"reads.{self.model}{suffix}"


READ_CASES = [
    # QEMU reads CTR as 0 on the StrongARMs, where the processor has none
    # (and would read MIDR): the computed size and step apply.
    ReadsCase("sa1100", 0x00000000),
    ReadsCase("sa1110", 0x00000000),
    ReadsCase("ti925t", 0x05109149),
    ReadsCase("pxa250", 0x0d172172),
    ReadsCase("pxa255", 0x0d172172),
    ReadsCase("pxa270", 0x0d172172),
    ReadsCase("arm926", 0x01dd20d2, midr=0x56056900),
    # CTR bit 14 set: half as much again.
    ReadsCase("arm946", 0x0f004006, midr=0x69052100),
]
RAM_END = 0x04000000        # -m 64M

# mmu_build_section_table from chosen places: name -> (r4, r6, where the
# code runs, table address, {entry index: value}).
PAGE_TABLE_CASES = {
    "pagetable.window": (0x60008000, 0x1e, 0x20000000, 0x60004000, {
        0x000: 0x00000c12, 0x600: 0x60000c1e, 0x6ff: 0x6ff00c1e, 0x700: 0x70000c12,
        0x200: 0x20000c1e, 0x201: 0x20100c1e}),
    "pagetable.window_armv7_flags": (0x60008000, 0x0e, 0x20000000, 0x60004000, {
        0x000: 0x00000c12, 0x600: 0x60000c0e, 0x6ff: 0x6ff00c0e, 0x700: 0x70000c12}),
    "pagetable.code_outside_window": (0x60008000, 0x1e, 0x80101370, 0x60004000, {
        0x801: 0x80100c1e, 0x802: 0x80200c1e, 0x600: 0x60000c1e, 0x200: 0x20000c12}),
    "pagetable.code_in_last_megabyte": (0x60008000, 0x1e, 0xfff01000, 0x60004000, {
        0xfff: 0xfff00c1e, 0x000: 0x00000c12, 0x6ff: 0x6ff00c1e}),
    "pagetable.window_top_wraps": (0xf0008000, 0x1e, 0x20000000, 0xf0004000, {
        0xf00: 0xf0000c12, 0xfff: 0xfff00c12, 0x000: 0x00000c12, 0x600: 0x60000c12,
        0x200: 0x20000c1e, 0x201: 0x20100c1e}),
    # The window starts at the table rounded down to 256 KiB, not to 1 MiB.
    "pagetable.window_from_256k": (0x60048000, 0x1e, 0x20000000, 0x60044000, {
        0x600: 0x60000c12, 0x6ff: 0x6ff00c1e, 0x700: 0x70000c1e}),
    "pagetable.destination_not_16k_aligned": (0x6000b000, 0x0e, 0x20000000, 0x60004000, {
        0x600: 0x60000c0e, 0x700: 0x70000c12}),
}


def case_names():
    return (["table"] + [c.name for c in OPS_CASES] + [f"lines.{m}" for m in LINE_CASES]
            + [c.name for c in READ_CASES] + list(PAGE_TABLE_CASES))


def run_harness(harness, cpu, args, memory="64M", icount=False):
    """Runs the harness; returns its exit code and {stage: [{key: value}, ...]}."""
    semihosting = ",".join(["enable=on", "target=native", "arg=cache_harness"] + [f"arg={a}" for a in args])
    command = qemu_base("none", cpu, memory, QEMU_TIMEOUT) + [
               "-nographic", "-monitor", "none", "-serial", "none", "-semihosting-config", semihosting,
               "-device", f"loader,file={harness},cpu-num=0"]
    if icount:
        command += ["-icount", "shift=0,align=off,sleep=off"]
    print(" ".join(command))
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    print(result.stdout, end="")
    stages = {}
    for line in result.stdout.splitlines():
        if not line.strip():
            continue
        stage, *fields = line.split()
        stages.setdefault(stage, []).append(dict(f.split("=", 1) for f in fields if "=" in f))
    return result.returncode, stages


def judge_run(code, stages, failures):
    if code == 124:
        failures.append(f"QEMU timed out after {QEMU_TIMEOUT} s (a loop that never ends?)")
    elif code == 2 and "trap" in stages:
        trap = stages["trap"][0]
        failures.append(f"{trap['kind']} at {trap['at']}")
    elif code != 0:
        failures.append(f"QEMU exited {code}")
    if "done" not in stages:
        failures.append("the report is incomplete")


def hexes(fields):
    return {k: int(v, 16) for k, v in fields.items() if all(c in "0123456789abcdef" for c in v)}


def check_table(harness, failures):
    code, stages = run_harness(harness, "arm926", ["table"])
    judge_run(code, stages, failures)
    rows = stages.get("row", [])
    if len(rows) != len(ROWS):
        failures.append(f"{len(rows)} rows reported, expected {len(ROWS)}")
    for fields in rows:
        number = int(fields["number"], 16)
        value, mask, *slots = ROWS.get(number, (None, None))
        got = (int(fields["value"], 16), int(fields["mask"], 16), fields["enable"], fields["disable"],
               fields["flush"])
        if got != (value, mask, *slots):
            failures.append(f"row {number}: {got}, expected {ROWS.get(number)}")


def expected_cp15(stage, routine, case, before, page_directory):
    """CP15 state after `stage`, from the state before; None for "don't care"."""
    after = dict(before)
    sctlr = before["sctlr"]
    if routine == "return":
        return after
    if stage == "enable":
        set_bits, clear_bits = ENABLE_SCTLR[routine]
        mmu_v7 = routine == "armv7_mmu_cache_enable" and case.vmsa
        if mmu_v7:
            set_bits |= SCTLR_M
        after["sctlr"] = (sctlr | set_bits) & ~clear_bits
        if routine in PRE_V7_MMU_ENABLES:
            after.update(ttbr0=page_directory, dacr=0xffffffff)
        if mmu_v7:
            after.update(ttbr0=page_directory, dacr=0xfffffffd)
            if "ttbcr" in before:
                after["ttbcr"] = before["ttbcr"] & ~0x80000017
        after.update(MPU_AFTER_ENABLE.get(routine, {}))
        if routine == "mpu740_cache_enable":
            after["region7_i"] = None   # QEMU's 946 has one set of region registers for both sides
    elif stage == "disable":
        after["sctlr"] = sctlr & ~DISABLE_CLEARS[routine]
    elif stage == "flush_off" and routine == "armv7_cache_flush_range":
        after["sctlr"] = sctlr | SCTLR_CP15BEN
    return after


def check_ops(harness, case, failures):
    cpu = case.model if case.midr is None else f"{case.model},midr={case.midr:#x}"
    code, stages = run_harness(harness, cpu, ["ops", case.registers])
    judge_run(code, stages, failures)
    if "case" not in stages:
        return
    head = stages["case"][0]
    midr = int(head["midr"], 16)
    if midr != (case.midr if case.midr is not None else MIDR[case.model]):
        failures.append(f"MIDR {midr:#010x} is not the case's")
    value, mask, *routines = ROWS[case.row]
    if int(head["row"], 16) != case.row:
        failures.append(f"MIDR {midr:#010x} takes row {int(head['row'], 16)}, expected row {case.row}")
    for op, routine in zip(("enable", "disable", "flush"), routines):
        if head[op] != routine:
            failures.append(f"{op} slot: {head[op]}, expected {routine}")
    row_address = int(head["row_address"], 16)
    return_point = int(head["return_point"], 16)
    page_directory = int(head["page_directory"], 16)
    enable, disable, flush = routines

    for stage, op, routine in (("enable", "enable", enable), ("flush", "flush", flush),
                               ("disable", "disable", disable), ("flush_off", "flush", flush)):
        if f"{stage}.out" not in stages:
            failures.append(f"{stage}: not reached")
            return
        before = hexes(stages[f"{stage}.before"][0])
        after = hexes(stages[f"{stage}.after"][0])
        given = hexes(stages[f"{stage}.in"][0])
        out = hexes(stages[f"{stage}.out"][0])

        for reg in KEEPS[op]:
            if out[reg] != given[reg]:
                failures.append(f"{stage}: {reg} {out[reg]:#010x}, must stay {given[reg]:#010x}")
        if op != "enable" and out["lr"] != return_point:
            failures.append(f"{stage}: lr {out['lr']:#010x}, must stay the return address")
        if out["cpsr"] & 0x1ff != 0x1d3:
            failures.append(f"{stage}: CPSR {out['cpsr']:#010x}: mode or masks changed")

        at_once = routine == "return" or (stage == "flush_off" and routine not in FLUSH_WORKS_WITH_CACHES_OFF)
        if at_once:
            dispatch = {"r1": midr ^ value, "r2": mask, "r3": SLOT_OFFSET[op], "r9": midr, "r12": row_address}
            if op == "flush":
                dispatch["r11"] = given["r1"]   # the flush entry moves the end there
            for reg in [f"r{i}" for i in range(13)]:
                want = dispatch.get(reg, given[reg])
                if out[reg] != want:
                    failures.append(f"{stage}: {reg} {out[reg]:#010x}, expected {want:#010x} "
                                    "(only the dispatch's registers change when the slot returns at once)")

        want = expected_cp15(stage, routine, case, before, page_directory)
        for key, value_after in after.items():
            expected = want.get(key)
            if expected is None:
                continue
            if key == "sctlr":
                value_after &= ~case.sctlr_fixed
                expected &= ~case.sctlr_fixed
            if value_after != expected:
                failures.append(f"{stage}: {key} {value_after:#010x}, expected {expected:#010x}")

    pd = stages["enable.page_directory"][0]
    if enable in PRE_V7_MMU_ENABLES:
        want = "flags1e"
    elif enable == "armv7_mmu_cache_enable" and case.vmsa:
        want = "flags0e"
    else:
        want = "untouched"
    if pd["result"] != want:
        failures.append(f"page directory: {pd['result']} (entry {pd['index']}), expected {want}")


def lines_covered(start, end, line):
    if end <= start:
        return 0
    return (end - 1) // line - start // line + 1


def check_lines(harness, model, failures):
    line = LINE_CASES[model]
    code, stages = run_harness(harness, model, ["lines"], icount=True)
    judge_run(code, stages, failures)
    ranges = [hexes(r) for r in stages.get("range", [])]
    if len(ranges) != 8:
        failures.append(f"{len(ranges)} ranges reported, expected 8")
        return
    measured = [(lines_covered(r["start"], r["end"], line), r["count"], r) for r in ranges]
    one = [count for n, count, _ in measured if n == 1]
    most, most_count, _ = max(measured, key=lambda m: m[0])
    if not one or most < 2:
        failures.append("the ranges lack a one-line and a multi-line case")
        return
    per_line, remainder = divmod(most_count - one[0], most - 1)
    if per_line <= 0 or remainder != 0:
        failures.append(f"{most} lines cost {most_count} instructions, one line {one[0]}: not linear")
        return
    for n, count, r in measured:
        span = f"[{r['start']:#010x}, {r['end']:#010x})"
        if n == 0 and count >= one[0]:
            failures.append(f"{span} covers no line but cost {count} instructions, one line {one[0]}")
        if n > 0 and count != one[0] + (n - 1) * per_line:
            failures.append(f"{span}: {count} instructions, expected {n} lines = "
                            f"{one[0] + (n - 1) * per_line}")


def displacement_area(ctr, midr):
    """Size and step of the clean by displacement for CTR and MIDR."""
    if ctr == midr:
        return 0x10000, 32
    size = 0x400 << ((ctr >> 18) & 7)
    if ctr & (1 << 14):
        size += size // 2
    return size, 8 << ((ctr >> 12) & 3)


def check_reads(harness, case, failures):
    cpu = case.model if case.midr is None else f"{case.model},midr={case.midr:#x}"
    midr = case.midr if case.midr is not None else MIDR[case.model]
    size, step = displacement_area(case.ctr, midr)
    code, stages = run_harness(harness, cpu, ["reads", f"{RAM_END:x}", f"{size:x}"])
    judge_run(code, stages, failures)
    if "reads" not in stages:
        return
    report = hexes(stages["reads"][0])
    if report.get("ctr") != case.ctr:
        failures.append(f"the model reads CTR {report.get('ctr', 0):#010x}, the case assumes {case.ctr:#010x}")
    if report.get("faults") != 64 // step:
        failures.append(f"{report.get('faults')} reads beyond the {size:#x} bytes' last 64, expected "
                        f"{64 // step} ({step}-byte steps)")


def check_page_table(harness, name, failures):
    destination, flags, code_address, table, entries = PAGE_TABLE_CASES[name]
    code, stages = run_harness(harness, "cortex-a15",
                               ["pagetable", f"{destination:x}", f"{flags:x}", f"{code_address:x}"], memory="4G")
    judge_run(code, stages, failures)
    if "pagetable" not in stages:
        return
    head = stages["pagetable"][0]
    if int(head["table"], 16) != table:
        failures.append(f"table at {head['table']}, expected {table:#010x}")
    if head["result"] != f"flags{flags:02x}":
        failures.append(f"table check: {head['result']} (entry {head['index']}), expected flags{flags:02x}")
    sample = hexes(stages["entries"][0])
    for index, value in entries.items():
        got = sample[f"e{index:03x}"]
        if got != value:
            failures.append(f"entry {index:#05x}: {got:#010x}, expected {value:#010x}")
    out = hexes(stages["pagetable.out"][0])
    kept = {"r4": destination, "r5": 0, "r6": flags, "r7": 0, "r8": 0, "r11": 0, "r12": 0, "sp": 0}
    for reg, value in kept.items():
        if out[reg] != value:
            failures.append(f"{reg} {out[reg]:#010x}, must stay {value:#010x}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("--harness")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(case_names()))
        return 0
    if not args.harness or args.case not in case_names():
        parser.error("give --harness and one case of --list")
    if not os.path.isfile(args.harness):
        print(f"cache harness not built: {args.harness} (build the target build first)")
        return 1

    failures = []
    kind = args.case.split(".")[0]
    if kind == "table":
        check_table(args.harness, failures)
    elif kind == "ops":
        check_ops(args.harness, next(c for c in OPS_CASES if c.name == args.case), failures)
    elif kind == "lines":
        check_lines(args.harness, args.case.split(".", 1)[1], failures)
    elif kind == "reads":
        check_reads(args.harness, next(c for c in READ_CASES if c.name == args.case), failures)
    else:
        check_page_table(args.harness, args.case, failures)
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
