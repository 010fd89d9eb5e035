#!/usr/bin/env python3
"""Boots the image under QEMU, one scenario at a time.

    boot_scenarios.py --list
    boot_scenarios.py --target-build DIR --work-dir DIR SCENARIO

For a scenario: fills in the test kernel's plan (tools/make-test-kernel),
packs it (tools/pack-image) into WORK-DIR, boots the image under QEMU (by
-kernel on a board, by U-Boot's bootz, or by the boot-loader stand-in on
-M none) and passes only when QEMU exits 0 after the test kernel's
"RESULT: PASS". The damaged-payload scenario passes only when the image sits
in fatal_error_halt, read through QEMU's monitor, and the kernel never ran;
the damaged-framing ones boot the image once for every byte of the length
word, the stream footer or the index changed, in a layout that moves, and
pass only when each halts in the image as loaded: before anything moved.

Load addresses and kernel sizes of the overlap-test boundaries come from the
packed image's ELF symbols, so that each boundary holds exactly; so do the
HYP vector base the kernel must find and where the code that built the page
directory ran.
"""
import concurrent.futures
import dataclasses
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import HarnessError, qemu_base, run, scenario_main  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TOOLS = os.path.join(TOP, "tools")

# tests/standin/standin_params.h
STANDIN_BASE = 0x0FF00000
STANDIN_PARAMS = 0x0FFF0000
PARAMS_MAGIC = 0x4E445453
PARAMS_COUNTER = 0x1C
# Room for the fixture trees' memory at 0x40000000 and above as well.
STANDIN_RAM = "2G"
STANDIN_TREE = 0x0FF80000       # where a tree or ATAG list for r2 goes
STANDIN_R1 = 0x12345678
STANDIN_OTHER_R2 = 0x0BADC0DE   # r2 that points at no boot data
ATAG_CORE, ATAG_MEM = 0x54410001, 0x54410002
FILL_SIZE = 0x20000
MODES = {"usr": 0x10, "fiq": 0x11, "irq": 0x12, "svc": 0x13, "mon": 0x16, "abt": 0x17,
         "hyp": 0x1A, "und": 0x1B, "sys": 0x1F}

# The image's rules that the layouts below are built around.
KERNEL_TEXT_OFFSET = 0x8000
RAM_GUESS_MASK = 0xF8000000
RELOCATION_LIMIT = 0x14000      # beyond stack_top
RELOCATION_GAP = 0x900
CACHE_DEFERRAL_LIMIT = 0x104000 - 8  # beyond zero_data_end
HEADER_IMAGE_END = 0x2C
HEADER_EXT_TABLE = 0x38
# Every processor here is ARMv7: its cache enable sets SCTLR.I, its disable
# keeps it, and its section entries carry the flags 0xe.
ARMV7_SECTION_FLAGS = 0xE

KERNEL_LOAD_OFFSET = 0x10000    # where -kernel puts the file, from the RAM base
UBOOT_LOAD = 0x41000000
# U-Boot moves its own tree here and hands it over in place, so that r2 is
# known.
UBOOT_TREE = 0x48000000
UBOOT_BIOS = "/usr/lib/u-boot/qemu_arm/u-boot.bin"

# Where the memory node of the relocation-limit scenarios says RAM starts:
# above the image, so that the kernel goes there.
TREE_RAM_START = 0x01000000

QEMU_TIMEOUT = 30
HALT_WAIT = 1
HALT_DEADLINE = 30


@dataclasses.dataclass(frozen=True)
class Board:
    """A QEMU board as -kernel starts the image on it: the file at the RAM
    base + 0x10000, r1 the board's machine type, r2 its boot data."""
    ram_base: int
    ram: str
    r1: int
    r2: int                         # the device tree (virt) or the ATAG list


BOARDS = {
    "virt": Board(0x40000000, "512", 0xFFFFFFFF, 0x48000000),
    "vexpress-a9": Board(0x60000000, "256", 0x8E0, 0x60000100),
    "realview-pbx-a9": Board(0x00000000, "256", 0x76D, 0x00000100),
    "realview-pb-a8": Board(0x70000000, "256", 0x769, 0x70000100),
}


@dataclasses.dataclass
class Layout:
    """What the layouts need of a packed image, all link addresses."""
    symbols: dict
    sizes: dict
    image_end: int
    ext_table: int

    def __getitem__(self, name):
        return self.symbols[name]


@dataclasses.dataclass
class Scenario:
    name: str
    way: str = "standin"            # standin, kernel (QEMU's -kernel), uboot
    machine: str = "virt"           # -M of the kernel and uboot ways: a BOARDS key[,options]
    cpu: str = "cortex-a15"
    mode: str = "svc"               # the stand-in's entry mode
    a_bit: int = 0                  # the stand-in's A bit at entry
    load: object = 0x100000         # the stand-in's: address, or a function of (Layout)
    kernel_size: object = None      # total bytes, or a function of (Layout); None: no padding
    moves: bool = False             # whether the image must relocate itself
    # What the stand-in's r2 points at: "other" (no boot data), "zero"
    # (r2 = 0), "atags" (an ATAG list), "limit-tree" (a tree whose memory
    # starts at TREE_RAM_START) or the name of a tree in tests/fixtures.
    r2: str = "other"
    ram_start: int = None           # the RAM start the image must choose; None: the guess
    page_directory: bool = False    # check the section table below the kernel
    damaged: bool = False           # flip bytes inside the XZ stream
    # Every byte of this part of the payload's framing flipped in turn, one
    # boot each: "size-word", "stream-footer" or "stream-index".
    framing: str = None

    @property
    def board(self):
        return BOARDS[self.machine.split(",")[0]]

    @property
    def hyp(self):
        if self.way == "standin":
            return self.mode == "hyp"
        return "virtualization=on" in self.machine.split(",")


# Load address of the unpack-code boundary scenarios: the kernel, at the RAM
# guess 0 + 0x8000, reaches up into the image.
UNPACK_BOUNDARY_LOAD = 0x40000


def at_unpack_code(layout):
    # kernel_destination + size == the run-time startup_unpack_and_boot
    return UNPACK_BOUNDARY_LOAD + layout["startup_unpack_and_boot"] - KERNEL_TEXT_OFFSET


def at_relocation_limit(layout):
    # kernel_destination (from the tree's memory node, above the image) ==
    # the run-time stack_top + 0x14000
    return TREE_RAM_START + KERNEL_TEXT_OFFSET - RELOCATION_LIMIT - layout["stack_top"]


# The -kernel boots pad the test kernel to a size above its own, which grows
# with its checks.
KERNEL_PADDED = 0x20000

SCENARIOS = [
    # Real boot loaders: QEMU's own for -kernel, and U-Boot, whose tree the
    # RAM start follows (memory from 0x40000000). virt takes every ARMv7
    # model here; the other boards pass ATAGs, so their RAM start is the guess.
    Scenario("virt-kernel", way="kernel", kernel_size=KERNEL_PADDED, moves=True, page_directory=True),
    Scenario("virt-cortex-a7", way="kernel", cpu="cortex-a7", kernel_size=KERNEL_PADDED, moves=True,
             page_directory=True),
    # -kernel loads the file 0x8000 above the kernel destination, which the
    # test kernel alone already overlaps: every -kernel boot moves.
    Scenario("virt-max", way="kernel", cpu="max", kernel_size=KERNEL_PADDED, moves=True,
             page_directory=True),
    Scenario("vexpress-a9", way="kernel", machine="vexpress-a9", cpu="cortex-a9",
             kernel_size=KERNEL_PADDED, moves=True, page_directory=True),
    Scenario("realview-pbx-a9", way="kernel", machine="realview-pbx-a9", cpu="cortex-a9",
             kernel_size=KERNEL_PADDED, moves=True, page_directory=True),
    Scenario("realview-pb-a8", way="kernel", machine="realview-pb-a8", cpu="cortex-a8",
             kernel_size=KERNEL_PADDED, moves=True, page_directory=True),
    Scenario("uboot-bootz", way="uboot", ram_start=0x40000000),
    # Entered in HYP mode; the GIC's system registers on max with a GICv3.
    Scenario("virt-kernel-hyp", way="kernel", machine="virt,virtualization=on",
             kernel_size=KERNEL_PADDED, moves=True),
    Scenario("virt-kernel-hyp-gicv3", way="kernel",
             machine="virt,virtualization=on,gic-version=3", cpu="max", kernel_size=KERNEL_PADDED,
             moves=True),
    Scenario("uboot-bootz-hyp", way="uboot", machine="virt,virtualization=on",
             ram_start=0x40000000),
    # The stand-in in every entry mode; no move (the kernel ends below the image).
    *(Scenario(f"standin-{mode}", mode=mode, a_bit=int(mode in ("irq", "abt", "mon")))
      for mode in ("svc", "sys", "irq", "fiq", "abt", "und", "usr", "mon", "hyp")),
    # A protection-unit processor: the ARMv7 routines without the MMU.
    Scenario("standin-cortex-r5", cpu="cortex-r5"),
    # The RAM start from r2: trees whose memory leaves out the guess, ranges
    # that limit it, and boot data that is no tree.
    Scenario("tree-memory-offset", r2="boot-memory-offset", load=0x41000000, ram_start=0x40200000,
             page_directory=True),
    Scenario("tree-usable-range", r2="boot-usable-range", load=0x40010000, ram_start=0x50000000),
    # The image runs outside the cacheable window of the RAM start.
    Scenario("tree-two-memory-nodes", r2="boot-two-memory-nodes", load=0x5C000000,
             ram_start=0x44000000, page_directory=True),
    Scenario("r2-zero", r2="zero", load=0x08100000),
    Scenario("r2-atags", r2="atags", load=0x08100000),
    # Moves. The link-address one defers the caches and builds its page
    # directory from the copy.
    Scenario("move", load=0x20000, kernel_size=0x40000, moves=True, page_directory=True),
    Scenario("move-hyp", mode="hyp", load=0x20000, kernel_size=0x40000, moves=True),
    Scenario("link-address", load=0, moves=True, page_directory=True),
    Scenario("multi-mib-kernel", load=0x400000, kernel_size=6 << 20, moves=True),
    # The two equality boundaries of the overlap test and one beyond each.
    Scenario("kernel-end-at-unpack-code", load=UNPACK_BOUNDARY_LOAD, kernel_size=at_unpack_code),
    Scenario("kernel-end-past-unpack-code", load=UNPACK_BOUNDARY_LOAD,
             kernel_size=lambda layout: at_unpack_code(layout) + 1, moves=True),
    Scenario("kernel-at-relocation-limit", r2="limit-tree", ram_start=TREE_RAM_START,
             load=at_relocation_limit),
    # One word higher: the heap's end comes 4 bytes closer to the kernel.
    Scenario("kernel-below-relocation-limit", r2="limit-tree", ram_start=TREE_RAM_START,
             load=lambda layout: at_relocation_limit(layout) + 4, moves=True),
    Scenario("damaged-payload", damaged=True),
    # The length word is checked against the stream's index before the
    # overlap test trusts it: in the move layout, every damaged byte of the
    # word, the footer or the index halts in the image as loaded.
    *(Scenario(f"damaged-{part}", load=0x20000, kernel_size=0x40000, moves=True, framing=part)
      for part in ("size-word", "stream-footer", "stream-index")),
]

# Boots of one damaged-framing scenario that run side by side (few: CTest
# runs scenarios side by side too).
FRAMING_BOOTS_AT_ONCE = 2


def read_layout(image):
    symbols, sizes = {}, {}
    for line in run(["arm-none-eabi-nm", "-S", image + ".elf"]).splitlines():
        fields = line.split()
        if len(fields) == 4:
            sizes[fields[3]] = int(fields[1], 16)
        if len(fields) >= 3:
            symbols[fields[-1]] = int(fields[0], 16)
    with open(image, "rb") as f:
        header = f.read(0x40)
    needed = ("startup_restart", "startup_unpack_and_boot", "stack_top", "fatal_error_halt",
              "payload_start", "payload_end", "zero_data_end", "cache_deferral_test",
              "mmu_build_section_table", "startup_hyp_vectors")
    missing = [name for name in needed if name not in symbols]
    if missing:
        raise HarnessError(f"the image's ELF lacks {', '.join(missing)}")
    return Layout(symbols, sizes, struct.unpack_from("<I", header, HEADER_IMAGE_END)[0],
                  struct.unpack_from("<I", header, HEADER_EXT_TABLE)[0])


class Boot:
    """One scenario's files and values in its work directory."""

    def __init__(self, scenario, target_build, work):
        self.scenario = scenario
        self.target_build = target_build
        self.work = work
        self.bare_kernel = os.path.join(target_build, "tests", "kernel", "test-kernel.bin")
        self.standin = os.path.join(target_build, "tests", "standin", "standin.bin")
        for path in (self.bare_kernel, self.standin):
            if not os.path.isfile(path):
                raise HarnessError(f"{path} is missing: build the target first")
        self.kernel = os.path.join(work, "kernel.bin")
        self.image = os.path.join(work, "image.bin")

    # Where things go.

    def load_address(self, layout):
        way = self.scenario.way
        if way == "kernel":
            return self.scenario.board.ram_base + KERNEL_LOAD_OFFSET
        if way == "uboot":
            return UBOOT_LOAD
        load = self.scenario.load
        return load(layout) if callable(load) else load

    def kernel_size(self, layout):
        size = self.scenario.kernel_size
        if callable(size):
            size = size(layout)
        return os.path.getsize(self.bare_kernel) + 4 if size is None else size

    def kernel_destination(self, load):
        ram_start = self.scenario.ram_start
        if ram_start is None:
            ram_start = load & RAM_GUESS_MASK
        return ram_start + KERNEL_TEXT_OFFSET

    def r1_r2(self):
        way = self.scenario.way
        if way == "kernel":
            return self.scenario.board.r1, self.scenario.board.r2
        if way == "uboot":
            return 0, UBOOT_TREE
        r2 = {"other": STANDIN_OTHER_R2, "zero": 0}.get(self.scenario.r2, STANDIN_TREE)
        return STANDIN_R1, r2

    def hyp_vectors(self, layout, load, copy_offset):
        """HVBAR at the kernel: the running image's startup_hyp_vectors."""
        return load + copy_offset + layout["startup_hyp_vectors"]

    def table_code(self, layout, load, destination, copy_offset):
        """Where mmu_build_section_table ran: in the image as loaded, unless
        the caches were deferred to the unpacking, which runs in the copy
        after a move."""
        deferred = (load + layout["cache_deferral_test"] < destination <
                    load + layout["zero_data_end"] + CACHE_DEFERRAL_LIMIT)
        return load + (copy_offset if deferred else 0) + layout["mmu_build_section_table"]

    # Steps.

    def pack(self, kernel):
        run([sys.executable, os.path.join(TOOLS, "pack-image"), "--build-dir", self.target_build,
             "--kernel", kernel, "--output", self.image])
        return read_layout(self.image)

    def make_kernel(self, layout, load, size):
        destination = self.kernel_destination(load)
        # Where the relocation would put the copy, and its extension table
        # there (the copy starts at startup_restart rounded down to 32).
        copy = (destination + size + RELOCATION_GAP) & ~0xFF
        source = (load + layout["startup_restart"]) & ~31
        probe = copy + load + layout.ext_table - source
        copy_offset = copy - source if self.scenario.moves else 0
        hyp = self.scenario.hyp
        r1, r2 = self.r1_r2()
        padding = size - os.path.getsize(self.bare_kernel) - 4
        if padding < 0:
            raise HarnessError(f"a kernel of {size} bytes is smaller than the test kernel")
        command = [sys.executable, os.path.join(TOOLS, "make-test-kernel"),
                   "--input", self.bare_kernel, "--output", self.kernel,
                   "--entry", str(destination), "--r1", str(r1), "--r2", str(r2),
                   "--mode", "hyp" if hyp else "svc",
                   "--probe", str(probe), "--copy", "yes" if self.scenario.moves else "no",
                   "--i-cache", "1", "--padding", str(padding)]
        if hyp:
            gic = "gic-version=3" in self.scenario.machine.split(",")
            command += ["--hyp-vectors", str(self.hyp_vectors(layout, load, copy_offset)),
                        "--hyp-checks", "gic" if gic else "stub"]
        if self.scenario.page_directory:
            code = self.table_code(layout, load, destination, copy_offset)
            command += ["--table-flags", str(ARMV7_SECTION_FLAGS),
                        "--table-window", str(destination - KERNEL_TEXT_OFFSET),
                        "--table-code", str(code)]
        # The A bit: set by the exception into HYP; set in QEMU's reset
        # state for -kernel; as the stand-in set it; U-Boot's own choice.
        if hyp or self.scenario.way == "kernel":
            command += ["--a-bit", "1"]
        elif self.scenario.way == "standin":
            command += ["--a-bit", str(self.scenario.a_bit)]
        else:
            command += ["--a-bit", "any"]
        if self.scenario.way == "standin":
            command += ["--counter", str(STANDIN_PARAMS + PARAMS_COUNTER)]
        run(command)
        return destination

    def check_intended_case(self, layout, load, size, destination):
        """The image's overlap test, to make sure the layout is the case meant."""
        stack_top = load + layout["stack_top"]
        unpack_code = load + layout["startup_unpack_and_boot"]
        moves = not (destination >= stack_top + RELOCATION_LIMIT or destination + size <= unpack_code)
        if moves != self.scenario.moves:
            raise HarnessError(f"the layout (load {load:#x}, kernel {size:#x} bytes at "
                               f"{destination:#x}) does not give the intended case")

    def build(self):
        """Kernel and image; repacks until the layout the plan was made for
        is the packed image's (the plan's bytes change the payload's size)."""
        layout = self.pack(self.bare_kernel)
        for _ in range(4):
            load, size = self.load_address(layout), self.kernel_size(layout)
            destination = self.make_kernel(layout, load, size)
            layout = self.pack(self.kernel)
            if (self.load_address(layout), self.kernel_size(layout)) == (load, size):
                self.check_intended_case(layout, load, size, destination)
                print(f"layout: image at {load:#x}, kernel of {size:#x} bytes at {destination:#x}, "
                      f"{'moves' if self.scenario.moves else 'stays'}")
                return layout, load
        raise HarnessError("the layout does not settle")

    def damage_payload(self, layout):
        with open(self.image, "r+b") as f:
            middle = (layout["payload_start"] + layout["payload_end"] - 4) // 2
            f.seek(middle)
            data = f.read(4)
            f.seek(middle)
            f.write(bytes(b ^ 0xFF for b in data))

    def framing_bytes(self, layout):
        """File offsets of the scenario's part of the payload's framing: the
        length word, the 12-byte stream footer before it, or the index that
        the footer's backward size points at."""
        word = layout["payload_end"] - 4
        footer = word - 12
        if self.scenario.framing == "size-word":
            return range(word, word + 4)
        if self.scenario.framing == "stream-footer":
            return range(footer, word)
        with open(self.image, "rb") as f:
            f.seek(footer + 4)
            backward = struct.unpack("<I", f.read(4))[0]
        return range(footer - (backward + 1) * 4, footer)

    def damaged_copy(self, offset):
        """A copy of the image with the byte at offset flipped."""
        path = os.path.join(self.work, f"image-{offset:x}.bin")
        with open(self.image, "rb") as f:
            data = bytearray(f.read())
        data[offset] ^= 0xFF
        with open(path, "wb") as f:
            f.write(data)
        return path

    def write_params(self, load):
        r1, r2 = self.r1_r2()
        path = os.path.join(self.work, "params.bin")
        with open(path, "wb") as f:
            f.write(struct.pack("<8I", PARAMS_MAGIC, load, MODES[self.scenario.mode], r1, r2,
                                self.scenario.a_bit, FILL_SIZE, 0))
        return path

    def write_boot_data(self):
        """The file r2 points at, or None."""
        kind = self.scenario.r2
        if kind in ("other", "zero"):
            return None
        if kind == "atags":
            # ATAG_CORE, ATAG_MEM (256 MiB from 0), ATAG_NONE: no tree, so
            # the image keeps its guess.
            path = os.path.join(self.work, "atags.bin")
            with open(path, "wb") as f:
                f.write(struct.pack("<5I4I2I", 5, ATAG_CORE, 1, 0x1000, 0,
                                    4, ATAG_MEM, 0x10000000, 0, 0, 0))
            return path
        if kind == "limit-tree":
            source = os.path.join(self.work, "tree.dts")
            with open(source, "w") as f:
                f.write("/dts-v1/;\n/ {\n\t#address-cells = <1>;\n\t#size-cells = <1>;\n"
                        f"\tmemory@{TREE_RAM_START:x} {{\n\t\tdevice_type = \"memory\";\n"
                        f"\t\treg = <{TREE_RAM_START:#x} {0x0E000000:#x}>;\n\t}};\n}};\n")
        else:
            source = os.path.join(TOP, "tests", "fixtures", kind + ".dts")
        tree = os.path.join(self.work, "tree.dtb")
        run(["dtc", "-I", "dts", "-O", "dtb", "-o", tree, source])
        return tree

    def qemu_command(self, load):
        common = ["-display", "none", "-monitor", "none", "-no-reboot", "-nodefaults",
                  "-semihosting-config", "enable=on,target=native"]
        way = self.scenario.way
        machine, cpu = self.scenario.machine, self.scenario.cpu
        if way == "kernel":
            # The boards' sound devices would otherwise open the host's audio.
            return qemu_base(machine, cpu, self.scenario.board.ram) + [
                    "-serial", "stdio", "-audiodev", "none,id=silent", *common,
                    "-kernel", self.image]
        if way == "uboot":
            env = os.path.join(self.work, "uboot-env.img")
            run([sys.executable, os.path.join(TOOLS, "make-uboot-env"), "--output", env,
                 "bootdelay=0", "fdt_high=0xffffffff",
                 f"bootcmd=fdt addr ${{fdtcontroladdr}}; fdt move ${{fdtcontroladdr}} {UBOOT_TREE:#x}; "
                 f"bootz {UBOOT_LOAD:#x} - {UBOOT_TREE:#x}"])
            return qemu_base(machine, cpu, 512) + [
                    "-serial", "stdio", *common, "-bios", UBOOT_BIOS,
                    "-drive", f"if=pflash,format=raw,unit=1,file={env}",
                    "-device", f"loader,file={self.image},addr={UBOOT_LOAD:#x},force-raw=on"]
        # -icount: the kernel's cycle count is then the boot's exact number
        # of instructions.
        command = qemu_base("none", cpu, STANDIN_RAM) + [
                   "-icount", "shift=0,align=off,sleep=off", "-serial", "none", *common,
                   "-device", f"loader,file={self.standin},addr={STANDIN_BASE:#x},force-raw=on",
                   "-device", f"loader,file={self.write_params(load)},addr={STANDIN_PARAMS:#x},force-raw=on",
                   "-device", f"loader,file={self.image},addr={load:#x},force-raw=on"]
        boot_data = self.write_boot_data()
        if boot_data:
            command += ["-device", f"loader,file={boot_data},addr={STANDIN_TREE:#x},force-raw=on"]
        return command + ["-device", f"loader,addr={STANDIN_BASE:#x},cpu-num=0"]


def boot_to_result(command, log):
    """Passes on QEMU's exit code 0 with the kernel's "RESULT: PASS"."""
    result = subprocess.run(["timeout", str(QEMU_TIMEOUT), *command], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = result.stdout.decode(errors="replace")
    with open(log, "w") as f:
        f.write(output)
    print(output, end="")
    if result.returncode == 124:
        raise HarnessError(f"QEMU did not end within {QEMU_TIMEOUT} s")
    if result.returncode != 0 or "RESULT: PASS" not in output:
        raise HarnessError(f"QEMU exited with {result.returncode}")


class Monitor:
    """QEMU's machine protocol on a Unix socket, for HMP commands."""

    def __init__(self, path):
        deadline = time.monotonic() + 10
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise HarnessError("QEMU's monitor socket did not open")
                time.sleep(0.1)
        self.reader = self.sock.makefile("r")
        self.reply()  # greeting
        self.execute("qmp_capabilities")

    def reply(self):
        while True:
            line = self.reader.readline()
            if not line:
                raise HarnessError("QEMU closed its monitor")
            message = json.loads(line)
            if "event" not in message:
                return message

    def execute(self, command, **arguments):
        self.sock.sendall(json.dumps({"execute": command, "arguments": arguments}).encode() + b"\n")
        message = self.reply()
        if "error" in message:
            raise HarnessError(f"monitor command {command} failed: {message['error']}")
        return message.get("return")

    def pc(self):
        registers = self.execute("human-monitor-command", **{"command-line": "info registers"})
        match = re.search(r"R15=([0-9a-f]{8})", registers)
        if not match:
            raise HarnessError(f"no PC in the monitor's register dump:\n{registers}")
        return int(match.group(1), 16)


def boot_to_halt(command, log, layout, load, first_wait=HALT_WAIT):
    """Passes when, after a few seconds, the PC lies in fatal_error_halt of
    the image as loaded and the kernel has not run."""
    start = load + layout["fatal_error_halt"]
    end = start + max(layout.sizes.get("fatal_error_halt", 0), 4)
    # A short path of its own: socket paths are limited to 108 bytes.
    socket_dir = tempfile.mkdtemp(prefix="boot-qmp-")
    socket_path = os.path.join(socket_dir, "qmp.sock")
    with open(log, "w") as output:
        qemu = subprocess.Popen(["timeout", str(QEMU_TIMEOUT), *command,
                                 "-qmp", f"unix:{socket_path},server=on,wait=off"],
                                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
        try:
            monitor = Monitor(socket_path)
            # Poll, so that a loaded machine only makes the wait longer: two
            # readings in a row inside the halt loop, or the deadline.
            time.sleep(first_wait)
            deadline = time.monotonic() + HALT_DEADLINE
            pcs = [monitor.pc()]
            while time.monotonic() < deadline:
                time.sleep(0.2)
                pcs = [pcs[-1], monitor.pc()]
                if all(start <= pc < end for pc in pcs):
                    break
            monitor.execute("quit")
        finally:
            try:
                qemu.wait(timeout=10)
            except subprocess.TimeoutExpired:
                qemu.kill()
                qemu.wait()
            shutil.rmtree(socket_dir, ignore_errors=True)
    text = open(log).read()
    print(text, end="")
    print(f"PC {', '.join(f'{pc:#x}' for pc in pcs)}; fatal_error_halt [{start:#x}, {end:#x})")
    if "test kernel:" in text:
        raise HarnessError("the test kernel ran from a damaged payload")
    if not all(start <= pc < end for pc in pcs):
        raise HarnessError("the image is not in fatal_error_halt")


def boot_damaged_framing(boot, layout, load):
    """One boot per byte of the scenario's framing part, each with that byte
    flipped; each must halt in the image as loaded."""
    command = boot.qemu_command(load)

    def one(offset):
        image = boot.damaged_copy(offset)
        log = os.path.join(boot.work, f"qemu-{offset:x}.log")
        try:
            # The check runs before anything else is written: no need to
            # wait for a long unpacking first.
            boot_to_halt([c.replace(boot.image, image) for c in command], log, layout, load,
                         first_wait=0.2)
        except HarnessError as error:
            return f"byte {offset:#x} flipped: {error}"
        return None

    offsets = boot.framing_bytes(layout)
    print(f"{boot.scenario.framing}: bytes {offsets.start:#x}..{offsets.stop - 1:#x}")
    with concurrent.futures.ThreadPoolExecutor(FRAMING_BOOTS_AT_ONCE) as pool:
        faults = [f for f in pool.map(one, offsets) if f]
    if faults:
        raise HarnessError("; ".join(faults))


def run_scenario(scenario, target_build, work):
    os.makedirs(work, exist_ok=True)
    boot = Boot(scenario, os.path.abspath(target_build), os.path.abspath(work))
    layout, load = boot.build()
    log = os.path.join(boot.work, "qemu.log")
    if scenario.framing:
        boot_damaged_framing(boot, layout, load)
    elif scenario.damaged:
        boot.damage_payload(layout)
        boot_to_halt(boot.qemu_command(load), log, layout, load)
    else:
        boot_to_result(boot.qemu_command(load), log)


if __name__ == "__main__":
    sys.exit(scenario_main("boot", "Boot the image under QEMU in one scenario.", SCENARIOS, run_scenario))
