#!/usr/bin/env python3
"""Runs the command blocks of README.md that are marked runnable, one block
(by its name) at a time, so that what the README tells a user to paste is
what works.

    readme_blocks.py --list
    readme_blocks.py --target-build DIR --work-dir DIR BLOCK

A block is a fenced code block right after a marker line

    <!-- runnable: NAME [kernel=virt|uboot|uefi] [bootargs=TEXT] [initrd=FILE] [expect=TEXT]... -->

(the values are shell words: quote them). Several blocks with the same name
run as one script, in order; their markers' expectations add up. Every
other fenced block must be marked as shown only, with the reason:

    <!-- not run: REASON -->

The scenario "markers" checks that, and that every QEMU command line of
any block has "-nic none". For a block, the work directory stands
in for the top of a checkout in which the user built image.bin: it holds
image.bin and image.bin.elf, packed with the test kernel set up for the way
in that "kernel" names, initrd.img (bytes of its own), and tools/ and
build/target/ (links to the repository's tools and the target build). The
block runs there under bash (-e, -o pipefail) and a time limit, and passes
when it exits 0 and its output holds every "expect" text (by default the
test kernel's "RESULT: PASS") and no loader error or warning. Whatever the
block left running is ended with its process group.

The test kernel's plans by "kernel":
  virt   QEMU's -kernel on virt: r1 = 0xffffffff, the kernel at 0x40008000
  uboot  U-Boot's bootz on virt: r1 = 0, the kernel at 0x40008000
  uefi   the UEFI entry: the loader's hand-over, /chosen "bootargs" equal
         to the marker's bootargs (none without it) and, with initrd=, the
         initial RAM disk table describing that file's bytes
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import HarnessError, run, scenario_main  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
README = os.path.join(TOP, "README.md")
TOOLS = os.path.join(TOP, "tools")

MARKER = re.compile(r"^<!-- (runnable|not run): (.*?) -->$")
FENCE = re.compile(r"^```")
# The longest block boots the firmware three times, one of them through the
# shell's 5 s countdown.
BLOCK_TIMEOUT = 120
INITRD_SIZE = 100003
LOADER_PROBLEM = re.compile(r"EFI stub: (ERROR|WARNING): .*")
PLANS = {
    "virt": ["--entry", "0x40008000", "--r1", "0xffffffff", "--r2", "any", "--a-bit", "any"],
    "uboot": ["--entry", "0x40008000", "--r1", "0", "--r2", "any", "--a-bit", "any"],
    # The mode and masks are the firmware's to leave.
    "uefi": ["--r1", "0xffffffff", "--r2", "any", "--a-bit", "any", "--interrupt-masks", "any"],
}


class Block:
    def __init__(self, name):
        self.name = name
        self.kernel = None
        self.bootargs = None
        self.initrd = None
        self.expect = []
        self.script = ""


def fenced_blocks(lines):
    """(index of the line before the opening fence, the block's text) for
    every fenced block."""
    blocks = []
    i = 0
    while i < len(lines):
        if FENCE.match(lines[i]):
            start = i
            i += 1
            while i < len(lines) and not FENCE.match(lines[i]):
                i += 1
            if i == len(lines):
                raise HarnessError(f"README.md:{start + 1}: a fence that is never closed")
            blocks.append((start, "".join(lines[start + 1:i])))
        i += 1
    return blocks


def marker_of(lines, fence):
    """The marker above the fence at this index (blank lines between
    allowed), or None."""
    i = fence - 1
    while i >= 0 and not lines[i].strip():
        i -= 1
    return MARKER.match(lines[i].rstrip("\n")) if i >= 0 else None


def read_blocks(path=README):
    """The runnable blocks by name, in the order of their first part, and
    the problems of the file's blocks as a whole: fenced blocks without a
    marker, QEMU command lines without "-nic none"."""
    with open(path) as f:
        lines = f.readlines()
    blocks, problems = {}, []
    for fence, text in fenced_blocks(lines):
        # QEMU's default network card needs an option ROM that a machine
        # without QEMU's recommended packages lacks.
        for command in text.replace("\\\n", " ").splitlines():
            if "qemu-system-arm" in command and "-nic none" not in command:
                problems.append(f"README.md:{fence + 1}: a QEMU command line without -nic none")
        marker = marker_of(lines, fence)
        if marker is None:
            problems.append(f"README.md:{fence + 1}: a fenced block without a runnable or not-run marker")
            continue
        if marker.group(1) == "not run":
            continue
        words = shlex.split(marker.group(2))
        if not words:
            raise HarnessError(f"README.md:{fence}: a runnable marker without a name")
        block = blocks.setdefault(words[0], Block(words[0]))
        for word in words[1:]:
            key, sep, value = word.partition("=")
            if not sep:
                raise HarnessError(f"README.md:{fence}: not KEY=VALUE: {word!r}")
            if key == "expect":
                block.expect.append(value)
            elif key in ("kernel", "bootargs", "initrd"):
                setattr(block, key, value)
            else:
                raise HarnessError(f"README.md:{fence}: unknown key {key!r}")
        if block.kernel not in (None, *PLANS):
            raise HarnessError(f"README.md:{fence}: unknown kernel {block.kernel!r}")
        block.script += text
    return blocks, problems


def prepare(block, target_build, work):
    """The work directory as the top of a checkout with the block's image."""
    os.makedirs(os.path.join(work, "build"), exist_ok=True)
    for link, target in (("tools", TOOLS), (os.path.join("build", "target"), target_build)):
        path = os.path.join(work, link)
        if not os.path.islink(path):
            os.symlink(target, path)
    initrd = os.path.join(work, "initrd.img")
    with open(initrd, "wb") as f:
        f.write(bytes((i * 131 + (i >> 9)) & 0xFF for i in range(INITRD_SIZE)))
    bare = os.path.join(target_build, "tests", "kernel", "test-kernel.bin")
    if not os.path.isfile(bare):
        raise HarnessError(f"{bare} is missing: build the target first")
    kind = block.kernel or "virt"
    planned = os.path.join(work, "kernel-plan.bin")
    run([sys.executable, os.path.join(TOOLS, "make-test-kernel"), "--input", bare, "--output", planned,
         *PLANS[kind]])
    kernel = planned
    if kind == "uefi":
        kernel = os.path.join(work, "kernel-uefi-plan.bin")
        command = [sys.executable, os.path.join(TOOLS, "make-uefi-test-kernel"), "--input", planned,
                   "--output", kernel]
        if block.bootargs is not None:
            command += ["--bootargs", block.bootargs]
        if block.initrd is not None:
            command += ["--initrd", os.path.join(work, block.initrd)]
        run(command)
    run([sys.executable, os.path.join(TOOLS, "pack-image"), "--build-dir", target_build, "--kernel", kernel,
         "--output", os.path.join(work, "image.bin")])


def clean(text):
    """The output without carriage returns and the firmware's screen control
    sequences."""
    return re.sub(r"\x1b\[[0-9;=?]*[A-Za-z]", "", text).replace("\r", "")


def run_block(block, work):
    script = os.path.join(work, "block.sh")
    with open(script, "w") as f:
        f.write(block.script)
    print(f"--- {block.name}, in {work}:\n{block.script}---")
    # A session of its own: whatever the block starts in the background
    # (swtpm) is ended with it, by its process group.
    process = subprocess.Popen(["bash", "-e", "-o", "pipefail", script], cwd=work, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=BLOCK_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise HarnessError(f"the block did not end within {BLOCK_TIMEOUT} s")
    finally:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    output = clean(output.decode(errors="replace"))
    with open(os.path.join(work, "output.log"), "w") as f:
        f.write(output)
    print(output, end="" if output.endswith("\n") else "\n")
    problems = [] if process.returncode == 0 else [f"the block exited with {process.returncode}"]
    problems += [f"no {text!r} in the output" for text in block.expect or ["RESULT: PASS"] if text not in output]
    problems += [f"the loader reported {m.group(0)!r}" for m in LOADER_PROBLEM.finditer(output)]
    if problems:
        raise HarnessError("; ".join(problems))


class Scenario:
    def __init__(self, name, block=None):
        self.name = name
        self.block = block


def run_scenario(scenario, target_build, work):
    if scenario.block is None:
        _, problems = read_blocks()
        if problems:
            raise HarnessError("; ".join(problems))
        return
    target_build, work = os.path.abspath(target_build), os.path.abspath(work)
    # Fresh each run: the blocks make their volumes and stores anew.
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    prepare(scenario.block, target_build, work)
    run_block(scenario.block, work)


def scenarios():
    blocks, _ = read_blocks()
    return [Scenario("markers")] + [Scenario(name, block) for name, block in blocks.items()]


if __name__ == "__main__":
    sys.exit(scenario_main("readme", "Run one of README.md's runnable command blocks.", scenarios(), run_scenario))
