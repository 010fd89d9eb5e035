#!/usr/bin/env python3
"""Runs the HYP stub harness under QEMU and judges its report.

    hyp_stub_harness.py --harness HYP-HARNESS.BIN --machine MACHINE --cpu CPU --gic {none,v3}

QEMU enters the harness in HYP mode (the machine needs virtualization=on).
Passes only when QEMU exits 0 after "RESULT: PASS", and the GIC
system-register step was checked (--gic v3) or found absent (--gic none),
so that a run on the wrong machine cannot pass by leaving it out.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import qemu_base  # noqa: E402

QEMU_TIMEOUT = 30


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--harness", required=True)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--cpu", required=True)
    parser.add_argument("--gic", choices=["none", "v3"], required=True)
    args = parser.parse_args()

    if not os.path.isfile(args.harness):
        print(f"hyp harness not built: {args.harness} (build the target build first)")
        return 1
    command = qemu_base(args.machine, args.cpu, 256, QEMU_TIMEOUT) + [
               "-nographic", "-no-reboot", "-semihosting-config", "enable=on,target=native",
               "-kernel", args.harness]
    print(" ".join(command))
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    print(result.stdout, end="")
    lines = result.stdout.splitlines()

    failures = []
    if result.returncode == 124:
        failures.append(f"QEMU timed out after {QEMU_TIMEOUT} s (a stub slot's branch to itself?)")
    elif result.returncode != 0:
        failures.append(f"QEMU exited {result.returncode}")
    if "RESULT: PASS" not in lines:
        failures.append("no RESULT: PASS")
    if args.gic == "v3":
        if not any(line.startswith("ICH_HCR:") and line.endswith(" ok") for line in lines):
            failures.append("the GIC system-register step was not checked")
    elif not any(line.startswith("no GIC system registers:") for line in lines):
        failures.append("the processor has a GIC system-register interface; expected none")
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
