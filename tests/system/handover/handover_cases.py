#!/usr/bin/env python3
"""The UEFI hand-over entry's four cases under QEMU.

    handover_cases.py --list
    handover_cases.py --target-build DIR CASE

For one case: fills in the test kernel's plan, packs it into a boot image,
reads uefi_handover_entry's offset from the image's ELF and places image
and parameter block with -device loader for the hand-over stand-in
(tests/handover_standin), which calls the entry as the UEFI loader's last
step in the processor state the case names. The test kernel then checks
what it was entered with: the registers, the masks the stand-in left, the
instruction cache and, in HYP mode, the HYP state.

Exit code 0 when every check holds, 1 when one fails, 77 (skip) when the
image lacks a piece the case needs.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import qemu_base  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SKIP = 77
QEMU_TIMEOUT = 10

SVC, HYP = 0x13, 0x1A
A_BIT, I_BIT, F_BIT = 0x100, 0x80, 0x40
MACHINE_TYPE_UEFI = 0xFFFFFFFF
HEAP_SIZE = 0x10000
KERNEL_TEXT_OFFSET = 0x8000
PAGE_DIRECTORY_SIZE = 0x4000

# handover_params.h
PARAMS_ADDRESS = 0x5FFF0000
PARAMS_MAGIC = 0x49534F48
STANDIN_BASE = 0x5E000000

# Where the stand-in finds things: the kernel well above image, heap and
# tree, and the stand-in inside the start-up code's cacheable window around
# the kernel, so that its vectors stay reachable there.
IMAGE = 0x41000000
TREE = 0x43000000
KERNEL = 0x50000000 + KERNEL_TEXT_OFFSET

# masks: CPSR A, I and F as the stand-in leaves them (SVC) and as the kernel
# must find them: the stand-in's outside HYP; set by the HVC into HYP mode
# in HYP. own_caches: whether the start-up code switched its own caches and
# mapping on (r4 bit 0), seen in the SCTLR.I that its disable routine leaves
# (None: the stand-in set SCTLR.I itself). hsctlr_te: the stand-in sets
# HSCTLR.TE, as a firmware built for Thumb leaves it; the final HVC then works
# only if the entry cleared it. In HYP mode the kernel finds HVBAR at the
# image's startup_hyp_vectors, and the stub's register state only where the
# stub was installed (HYP MMU off). needs: symbol -> the piece of the image
# that defines it.
Case = namedtuple("Case", "name mode mmu masks hsctlr_te own_caches needs")
CACHE_ROUTINES = {"cpu_cache_op_table": "the per-family cache routines (cpu_cache_op_table)"}
CASES = [
    Case("svc-mmu-on", SVC, 1, A_BIT | F_BIT, 0, None, CACHE_ROUTINES),
    Case("svc-mmu-off", SVC, 0, I_BIT, 0, True, CACHE_ROUTINES),
    Case("hyp-mmu-on", HYP, 1, A_BIT | I_BIT | F_BIT, 1, False,
         {"hyp_mmu_off_and_jump": "the HYP exit vectors (hyp_mmu_off_and_jump)", **CACHE_ROUTINES}),
    Case("hyp-mmu-off", HYP, 0, A_BIT | I_BIT | F_BIT, 0, True,
         {"hyp_stub_trap": "the HYP stub (hyp_stub_install, hyp_stub_trap)", **CACHE_ROUTINES}),
]


class Skip(Exception):
    pass


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed:\n{result.stderr.strip()}")
    return result.stdout


def symbols(elf):
    table = {}
    for line in run(["arm-none-eabi-nm", elf]).splitlines():
        fields = line.split()
        if len(fields) == 3:
            table[fields[2]] = int(fields[0], 16)
    return table


def pack(target, kernel, image):
    run([os.path.join(TOP, "tools", "pack-image"), "--build-dir", target, "--kernel", kernel,
         "--output", image])
    return symbols(image + ".elf")


def plan_options(case, image_symbols):
    interrupt_masks = {I_BIT | F_BIT: "if", I_BIT: "i", F_BIT: "f", 0: "none"}
    options = ["--mode", "hyp" if case.mode == HYP else "svc",
               "--a-bit", "1" if case.masks & A_BIT else "0",
               "--interrupt-masks", interrupt_masks[case.masks & (I_BIT | F_BIT)],
               "--i-cache", {None: "any", True: "1", False: "0"}[case.own_caches]]
    if case.mode == HYP:
        options += ["--hyp-vectors", hex(IMAGE + image_symbols["startup_hyp_vectors"]),
                    "--hyp-checks", "exit" if case.mmu else "stub"]
    return options


def build_image(case, target, work):
    """The image with the case's plan. The plan's HVBAR is an address in the
    image's code, which lies before the payload: packing the bare kernel
    first gives it."""
    bare = os.path.join(target, "tests", "kernel", "test-kernel.bin")
    image = os.path.join(work, "image.bin")
    first_symbols = pack(target, bare, image)
    missing = [piece for symbol, piece in case.needs.items() if symbol not in first_symbols]
    if missing:
        raise Skip(f"the image lacks {', '.join(missing)}")
    kernel = os.path.join(work, "kernel.bin")
    run([sys.executable, os.path.join(TOP, "tools", "make-test-kernel"), "--input", bare,
         "--output", kernel, "--entry", hex(KERNEL), "--r1", hex(MACHINE_TYPE_UEFI),
         "--r2", hex(TREE), *plan_options(case, first_symbols)])
    image_symbols = pack(target, kernel, image)
    if image_symbols["startup_hyp_vectors"] != first_symbols["startup_hyp_vectors"]:
        sys.exit("startup_hyp_vectors moved with the kernel's plan")
    return image, image_symbols, os.path.getsize(kernel)


def check_layout(image_symbols, kernel_size, tree_size):
    """The hand-over leaves these to its caller: kernel, page directory,
    image with stack and heap, and tree must not overlap."""
    regions = {
        "image, stack and heap": (IMAGE, IMAGE + image_symbols["stack_top"] + HEAP_SIZE),
        "tree": (TREE, TREE + tree_size),
        "page directory and kernel": (KERNEL - PAGE_DIRECTORY_SIZE, KERNEL + kernel_size),
        "stand-in and parameters": (STANDIN_BASE, PARAMS_ADDRESS + 0x1000),
    }
    spans = sorted(regions.items(), key=lambda item: item[1])
    for (name, (_, end)), (next_name, (start, _)) in zip(spans, spans[1:]):
        if end > start:
            sys.exit(f"test layout: {name} overlaps {next_name}")


def qemu_command(case, standin, image, params):
    machine = "virt,virtualization=on" if case.mode == HYP else "virt"
    return qemu_base(machine, "cortex-a15", 512, QEMU_TIMEOUT) + ["-nographic", "-no-reboot", "-semihosting-config", "enable=on,target=native",
            "-kernel", standin,
            "-device", f"loader,file={image},addr={IMAGE:#x},force-raw=on",
            "-device", f"loader,file={params},addr={PARAMS_ADDRESS:#x},force-raw=on"]


def verdict(returncode, output):
    """The test kernel's: its failed checks, none when it passed."""
    if returncode == 0 and "RESULT: PASS" in output:
        return []
    wrong = re.findall(r"^([a-zA-Z0-9 ]+): .* WRONG$", output, re.M)
    return wrong or [f"the test kernel did not pass (QEMU exit {returncode})"]


def run_case(case, target):
    standin = os.path.join(target, "tests", "handover_standin", "handover_standin.elf")
    tree_size = os.path.getsize(os.path.join(target, "tests", "handover_standin", "tree.dtb"))
    with tempfile.TemporaryDirectory(prefix=f"handover-{case.name}-") as work:
        image, image_symbols, kernel_size = build_image(case, target, work)
        check_layout(image_symbols, kernel_size, tree_size)

        params = os.path.join(work, "params.bin")
        with open(params, "wb") as out:
            out.write(struct.pack("<9I", PARAMS_MAGIC, IMAGE, image_symbols["uefi_handover_entry"],
                                  KERNEL, TREE, case.mode, case.mmu, case.masks, case.hsctlr_te))
        result = subprocess.run(qemu_command(case, standin, image, params), capture_output=True,
                                text=True)
    output = result.stdout + result.stderr
    print(output, end="")
    if result.returncode == 124:
        return [f"QEMU did not finish within {QEMU_TIMEOUT} s"]
    return verdict(result.returncode, output)


def main():
    parser = argparse.ArgumentParser(description="Run one case of the UEFI hand-over entry.")
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("--target-build", help="the target build directory")
    parser.add_argument("case", nargs="?", choices=[case.name for case in CASES])
    args = parser.parse_args()
    if args.list:
        print(";".join(case.name for case in CASES))
        return 0
    if not args.case or not args.target_build:
        parser.error("a case and --target-build are needed")
    case = next(case for case in CASES if case.name == args.case)
    try:
        failures = run_case(case, os.path.abspath(args.target_build))
    except Skip as skip:
        print(f"SKIP {case.name}: {skip}")
        return SKIP
    if failures:
        print(f"FAIL {case.name}: {'; '.join(failures)}")
        return 1
    print(f"PASS {case.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
