#!/usr/bin/env python3
"""Runs the division harness under QEMU and judges its report.

    division_cases.py --harness LIB_HARNESS.ELF table
    division_cases.py --harness LIB_HARNESS.ELF zero ENTRY

table: every pair of a list of notable values (0, 1, powers of two and their
neighbours, INT_MIN, -1, ...) and a few thousand seeded random pairs go to
the harness with their quotients and remainders, computed here with exact
integers: unsigned, and signed truncating toward zero with the remainder
taking the dividend's sign (INT_MIN / -1 wraps to INT_MIN, remainder 0).
The harness calls all four entries on each and reports mismatches.

zero: one entry is called with a zero divisor; it must reach
report_division_by_zero (the harness's own, which exits with code 3)
instead of returning.
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import qemu_base  # noqa: E402

QEMU_TIMEOUT = 30
TABLE_ADDRESS = 0x00100000
TABLE_MAGIC = 0x43564944
ENTRIES = ["uidiv", "uidivmod", "idiv", "idivmod"]
RANDOM_SEED = 0x5eed
RANDOM_PAIRS = 4000
MASK = 0xffffffff

# Exit codes of the harness.
PASSED, MISMATCHES, RETURNED, ZERO_REPORTED, EXCEPTION, BAD_TABLE = range(6)


def notable_values():
    values = {0, 1, 2, 3, 5, 7, 10, 100, 1000, 0x12345678, 0xdeadbeef, 0x7ffffffe}
    for k in range(32):
        values |= {1 << k, (1 << k) - 1, (1 << k) + 1, -(1 << k) & MASK, (-(1 << k) - 1) & MASK}
    values |= {MASK, 0xfffffff9, -1000 & MASK}
    return sorted(values)


def random_pairs(count, seed):
    """Operands of random bit lengths, half of them negated: quotients of
    every size and signs in every combination."""
    rng = random.Random(seed)

    def operand(nonzero):
        bits = rng.randint(1 if nonzero else 0, 32)
        value = rng.getrandbits(bits) if bits else 0
        if nonzero and value == 0:
            value = 1
        return (-value & MASK) if rng.getrandbits(1) else value

    return [(operand(False), operand(True)) for _ in range(count)]


def to_signed(value):
    return value - (1 << 32) if value & 0x80000000 else value


def expected(dividend, divisor):
    uq, ur = dividend // divisor, dividend % divisor
    n, d = to_signed(dividend), to_signed(divisor)
    sq = abs(n) // abs(d)
    if (n < 0) != (d < 0):
        sq = -sq
    sr = n - sq * d
    return uq, ur, sq & MASK, sr & MASK


def table_blob(mode, pairs):
    words = [TABLE_MAGIC, mode, len(pairs)]
    for dividend, divisor in pairs:
        words += [dividend, divisor]
        words += expected(dividend, divisor) if divisor else [0, 0, 0, 0]
    return struct.pack(f"<{len(words)}I", *words)


def run_harness(harness, blob):
    """Runs the harness on one case table; returns its exit code and output."""
    with tempfile.TemporaryDirectory() as scratch:
        table = os.path.join(scratch, "cases.bin")
        with open(table, "wb") as f:
            f.write(blob)
        command = qemu_base("none", "cortex-a15", "64M", QEMU_TIMEOUT) + [
                   "-nographic", "-monitor", "none", "-serial", "none",
                   "-semihosting-config", "enable=on,target=native",
                   "-device", f"loader,file={harness},cpu-num=0",
                   "-device", f"loader,file={table},addr={TABLE_ADDRESS:#x},force-raw=on"]
        print(" ".join(command))
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
    print(result.stdout, end="")
    return result.returncode, result.stdout.splitlines()


def describe_exit(code):
    if code == 124:
        return f"QEMU timed out after {QEMU_TIMEOUT} s (the harness never exited)"
    if code == EXCEPTION:
        return "the harness took an exception"
    if code == BAD_TABLE:
        return "the harness did not find its case table"
    return f"QEMU exited {code}"


def check_table(harness):
    values = notable_values()
    pairs = [(n, d) for n in values for d in values if d] + random_pairs(RANDOM_PAIRS, RANDOM_SEED)
    print(f"{len(pairs)} pairs: {len(values)} notable values crossed, {RANDOM_PAIRS} random (seed {RANDOM_SEED:#x})")
    code, lines = run_harness(harness, table_blob(0, pairs))
    failures = []
    if code not in (PASSED, MISMATCHES):
        failures.append(describe_exit(code))
    summary = f"checked {len(pairs)} cases, 0 mismatches"
    if summary not in lines:
        failures.append(f"no line \"{summary}\"")
    return failures


def check_zero_divisor(harness, entry):
    code, lines = run_harness(harness, table_blob(ENTRIES.index(entry) + 1, [(0x12345678, 0)]))
    failures = []
    if code == RETURNED:
        failures.append(f"__aeabi_{entry} returned from a zero divisor")
    elif code != ZERO_REPORTED:
        failures.append(describe_exit(code))
    if f"report_division_by_zero reached from __aeabi_{entry}" not in lines:
        failures.append("report_division_by_zero was not reached")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--harness", required=True)
    sub = parser.add_subparsers(dest="kind", required=True)
    sub.add_parser("table")
    zero = sub.add_parser("zero")
    zero.add_argument("entry", choices=ENTRIES)
    args = parser.parse_args()

    if not os.path.isfile(args.harness):
        print(f"division harness not built: {args.harness} (build the target build first)")
        return 1
    if args.kind == "table":
        failures = check_table(args.harness)
    else:
        failures = check_zero_divisor(args.harness, args.entry)
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
