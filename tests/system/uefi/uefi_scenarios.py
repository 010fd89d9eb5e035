#!/usr/bin/env python3
"""Boots the image through its UEFI entry under real firmware, one scenario
at a time.

    uefi_scenarios.py --list
    uefi_scenarios.py --target-build DIR --work-dir DIR SCENARIO

For a scenario: fills in the test kernel's plans (tools/make-test-kernel,
then tools/make-uefi-test-kernel with the bootargs the load options must
become and whether a virtual map is expected), packs it (tools/pack-image)
and boots it under the 32-bit UEFI firmware (AAVMF32, through -kernel or
from a FAT volume on virtio-blk, the image either at the removable-media
path \\EFI\\BOOT\\BOOTARM.EFI or started by a startup.nsh with load
options) or under U-Boot's bootefi. It passes only when QEMU exits 0 after
the test kernel's "RESULT: PASS" and the loader's console lines (the
firmware's console is the serial port on stdout) are those of the log level
that the options ask for.
"""
import dataclasses
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from scenario_driver import HarnessError, qemu_base, run, scenario_main  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TOOLS = os.path.join(TOP, "tools")

AAVMF_CODE = "/usr/share/AAVMF/AAVMF32_CODE.fd"
AAVMF_VARS = "/usr/share/AAVMF/AAVMF32_VARS.fd"
UBOOT_BIOS = "/usr/lib/u-boot/qemu_arm/u-boot.bin"
UBOOT_LOAD = 0x40400000
VOLUME_KIB = 16384
REMOVABLE_PATH = "EFI/BOOT/BOOTARM.EFI"
SHELL_IMAGE = "vorna.efi"

# The firmware takes about a second to the application; the shell adds its
# 5 s countdown before startup.nsh.
QEMU_TIMEOUT = 60

PREFIX = "EFI stub: "
BOOTING = "Booting Vorna Kernel..."
PLACEMENT = re.compile(r"DEBUG: image addr == 0x([0-9a-f]+), reserve_addr == 0x([0-9a-f]+)$")
KERNEL_RUNNING = re.compile(r"test kernel: running at 0x([0-9a-f]{8})")
# reserve_addr = kernel_base + 0x3000, the kernel at kernel_base + 0x8000.
KERNEL_TO_RESERVATION = 0x5000
# Added to the firmware's tree; the loader must drop every one of them.
TREE_RESERVATIONS = ((0x5E000000, 0x10000), (0x5F000000, 0x2000))


# The file scenarios' files: sizes of the RAM disk parts, the tree file's
# marker, and the lines that tell the route.
QEMU_INITRD = "initrd.img"
FILE_SIZES = {QEMU_INITRD: 300001, "a.img": 12345, "b.img": 4113, "garbage.dtb": 4096}
# Two halves of a RAM disk that fits below its limit once but not twice:
# zeros between random ends, so that they cost little to make.
BIG_FILE_MIB = 150
BIG_FILES = ("big1.img", "big2.img")
BIG_FILE_ENDS = 4096
# A name of 255 units (the most a name may have) on the volume; one unit
# more in the options must not open it.
LONG_NAME = "n" * 255
FILE_SIZES[LONG_NAME] = 4096
FILE_SIZES.update({name: BIG_FILE_MIB << 20 for name in BIG_FILES})
TREE_FILE = "tree.dtb"
TREE_MARKER = 0x7ee5f11e
# The machine's tree as a version-16 one whose strings block is said to be
# empty: every property name lies beyond it.
NAMES_OUTSIDE_TREE_FILE = "names-outside.dtb"
TREE_REFUSED = ("ERROR: Device Tree header not valid!", "ERROR: Unable to construct new device tree.",
                "ERROR: Failed to update FDT and exit boot services")
FROM_MEDIA_PATH = "Loaded initrd from VORNA_EFI_INITRD_MEDIA_GUID device path"
FROM_OPTION = "Loaded initrd from command line option"
FROM_TREE_FILE = "Using DTB from command line"
MEASURED_INITRD = "Measured initrd data into PCR 9"
FAILED_RUN = r"initrd=\a.img dtb=\garbage.dtb"
FAILED_BOOT = "ERROR: Failed to update FDT and exit boot services"
READ_FAILED = "ERROR: Failed to read file"


@dataclasses.dataclass
class Scenario:
    name: str
    way: str                  # kernel (AAVMF -kernel), volume, shell (AAVMF from FAT), uboot
    options: str = None       # load options: -append, the startup.nsh arguments or U-Boot's bootargs
    console: str = "info"     # errors (quiet), info (the default level), debug (efi=debug)
    novamap: bool = False     # no virtual map: the configuration tables are checked too
    reservations: bool = False  # the firmware's tree (-dtb) carries memory reservations
    hyp: bool = False         # virtualization on: the firmware runs the loader in HYP mode
    # The random seed and PCI bus-master steps:
    rng: str = None           # "pci": virtio-rng-pci behind a root port; "device": virtio-rng-device
    seed: tuple = None        # the seed table's size word at each boot (0: none); two boots must differ
    seed_variable: bool = False  # a 64-byte "RandomSeed" set before the first boot
    pci_bus_master: str = None   # "set" or "clear": the root port's Bus Master Enable at the kernel
    tpm: bool = False         # a TPM (swtpm behind tpm-tis-device): the measured boot is checked
    # Files: the volume's extra files (FILE_CONTENTS names them), -initrd
    # under AAVMF's -kernel, the files whose bytes the initial RAM disk table
    # must describe (() for no table, None for no check), the tree file's
    # marker the kernel must find, loader lines that must appear and error
    # lines that may.
    files: tuple = ()
    qemu_initrd: bool = False
    initrd: tuple = None
    tree_marker: int = None
    lines: tuple = ()
    errors: tuple = ()
    # Load options of runs before the booting one, in the same firmware
    # session, each of which must fail back to the firmware, and the lines
    # those runs must print.
    failing_runs: tuple = ()
    failing_lines: tuple = ()
    # Folders on the volume, each (name, the scenario files it holds).
    folders: tuple = ()
    memory: int = 512         # MiB of RAM
    fails: bool = False       # the loader returns to the firmware, which then powers off


SCENARIOS = [
    Scenario("aavmf-kernel-no-options", "kernel"),
    Scenario("aavmf-kernel-options", "kernel", 'root=/dev/vda2 rw "two  words" console=ttyAMA0,115200'),
    Scenario("aavmf-kernel-quiet", "kernel", "quiet root=/dev/vda2", console="errors"),
    Scenario("aavmf-kernel-efi-debug", "kernel", "efi=debug", console="debug"),
    Scenario("aavmf-kernel-novamap", "kernel", "efi=novamap", novamap=True),
    Scenario("aavmf-kernel-reservations", "kernel", "vorna.tree=reservations", reservations=True),
    Scenario("aavmf-volume", "volume"),
    Scenario("aavmf-shell-novamap", "shell", 'efi=novamap "two  words" vorna.way=shell', novamap=True),
    # U-Boot turns its UTF-8 bootargs into UTF-16 load options: 2-, 3- and
    # 4-byte characters (a surrogate pair) come back as the same UTF-8.
    Scenario("uboot-bootefi", "uboot", "root=/dev/vda2 console=ttyAMA0 vorna.name=caf\u00e9\u20ac\U0001d11e"),
    Scenario("uboot-bootefi-novamap-debug", "uboot", "efi=novamap,debug", console="debug", novamap=True),
    # AAVMF32 does not start with virtualization on; U-Boot runs bootefi in HYP.
    Scenario("uboot-bootefi-hyp", "uboot", "efi=novamap", novamap=True, hyp=True),
    # Seed tables are read at their physical addresses: no virtual map. The
    # variable's bytes follow the fresh ones and are gone by the next boot.
    Scenario("aavmf-kernel-rng-seed", "kernel", "efi=novamap", novamap=True, rng="pci", seed=(32, 32)),
    Scenario("aavmf-shell-seed-variable", "shell", "efi=novamap", novamap=True, rng="device", seed=(96, 32),
             seed_variable=True),
    Scenario("aavmf-kernel-no-seed", "kernel", "efi=novamap", novamap=True, seed=(0,)),
    Scenario("uboot-bootefi-rng-seed", "uboot", "efi=novamap", novamap=True, rng="device", seed=(32, 32)),
    Scenario("uboot-bootefi-no-seed", "uboot", "efi=novamap", novamap=True, seed=(0,)),
    # U-Boot keeps no variables across boots: the variable is set in the
    # same boot, before bootefi.
    Scenario("uboot-bootefi-seed-variable", "uboot", "efi=novamap", novamap=True, rng="device", seed=(96,),
             seed_variable=True),
    Scenario("aavmf-kernel-pci-dma-disabled", "kernel", "efi=disable_early_pci_dma", rng="pci",
             pci_bus_master="clear"),
    Scenario("aavmf-kernel-pci-dma-kept", "kernel", rng="pci", pci_bus_master="set"),
    # The initial RAM disk and tree files. AAVMF serves -initrd through
    # LoadFile2 on the initrd media path (and appends " initrd=initrd");
    # from a volume the loader reads "initrd=" and "dtb=" files.
    Scenario("aavmf-kernel-initrd", "kernel", "root=/dev/vda2", qemu_initrd=True, initrd=(QEMU_INITRD,),
             lines=(FROM_MEDIA_PATH,)),
    Scenario("aavmf-kernel-noinitrd", "kernel", "noinitrd", qemu_initrd=True, initrd=()),
    Scenario("aavmf-shell-initrd-dtb-files", "shell", r"initrd=\a.img initrd=\b.img dtb=\tree.dtb",
             files=("a.img", "b.img", "tree.dtb"), initrd=("a.img", "b.img"), tree_marker=TREE_MARKER,
             lines=(FROM_OPTION, FROM_TREE_FILE)),
    Scenario("aavmf-shell-initrd-missing", "shell", r"initrd=\missing.img", files=("a.img",), initrd=(),
             errors=("ERROR: Failed to open file: missing.img", "ERROR: Failed to load initrd: 0x8000000e")),
    # A RAM disk loaded by a boot that then failed is gone by the next run,
    # whether that run loads none or fails to load its own.
    Scenario("aavmf-shell-after-failed-boot-noinitrd", "shell", "noinitrd", files=("a.img", "garbage.dtb"),
             initrd=(), failing_runs=(FAILED_RUN,), failing_lines=(FROM_OPTION, FAILED_BOOT)),
    Scenario("aavmf-shell-after-failed-boot-initrd-missing", "shell", r"initrd=\missing.img",
             files=("a.img", "garbage.dtb"), initrd=(), failing_runs=(FAILED_RUN,),
             failing_lines=(FROM_OPTION, FAILED_BOOT),
             errors=("ERROR: Failed to open file: missing.img", "ERROR: Failed to load initrd: 0x8000000e")),
    # A tree file the loader would copy wrongly is refused, and the shell's
    # next run boots with a sound one.
    Scenario("aavmf-shell-dtb-names-outside-strings", "shell", r"dtb=\tree.dtb",
             files=("tree.dtb", NAMES_OUTSIDE_TREE_FILE), tree_marker=TREE_MARKER, lines=(FROM_TREE_FILE,),
             failing_lines=TREE_REFUSED, failing_runs=(r"dtb=\names-outside.dtb",)),
    Scenario("uboot-bootefi-dtb-names-outside-strings", "uboot", "dtb=/tree.dtb",
             files=("tree.dtb", NAMES_OUTSIDE_TREE_FILE), tree_marker=TREE_MARKER, lines=(FROM_TREE_FILE,),
             failing_lines=TREE_REFUSED, failing_runs=("dtb=/names-outside.dtb",)),
    Scenario("uboot-bootefi-initrd-dtb-files", "uboot", "initrd=/a.img initrd=//b.img dtb=/tree.dtb",
             files=("a.img", "b.img", "tree.dtb"), initrd=("a.img", "b.img"), tree_marker=TREE_MARKER,
             lines=(FROM_OPTION, FROM_TREE_FILE)),
    # A folder named as a file is refused like a file that cannot be read:
    # "initrd=" goes on without a RAM disk, "dtb=" ends the boot.
    Scenario("aavmf-shell-initrd-folder", "shell", r"initrd=\EFI", folders=(("EFI", ("a.img", "b.img")),),
             initrd=(), errors=(READ_FAILED, "ERROR: Failed to load initrd: 0x8000000f")),
    Scenario("aavmf-shell-initrd-empty-folder", "shell", r"initrd=\empty", folders=(("empty", ()),), initrd=(),
             errors=(READ_FAILED, "ERROR: Failed to load initrd: 0x8000000f")),
    Scenario("aavmf-shell-dtb-folder", "shell", r"dtb=\EFI", folders=(("EFI", ("a.img", "b.img")),), fails=True,
             errors=(READ_FAILED, "ERROR: Failed to load device tree!",
                     "ERROR: Failed to update FDT and exit boot services")),
    Scenario("uboot-bootefi-initrd-folder", "uboot", "initrd=/EFI", initrd=(),
             errors=(READ_FAILED, "ERROR: Failed to load initrd: 0x8000000f")),
    Scenario("uboot-bootefi-dtb-folder", "uboot", "dtb=/EFI", fails=True,
             errors=(READ_FAILED, "ERROR: Failed to load device tree!",
                     "ERROR: Failed to update FDT and exit boot services")),
    # Two files that fit below the RAM disk's limit together, read into one
    # block.
    Scenario("aavmf-shell-initrd-two-big-files", "shell", r"initrd=\big1.img initrd=\big2.img", memory=1024,
             files=BIG_FILES, initrd=BIG_FILES, lines=(FROM_OPTION,)),
    Scenario("aavmf-shell-initrd-name-too-long", "shell", "initrd=\\" + LONG_NAME + "x", files=(LONG_NAME,),
             initrd=(), errors=("ERROR: File name too long", "ERROR: Failed to load initrd: 0x80000002")),
    # Measured boot: the copied log and PCR 9 (the novamap scenarios above
    # check that without a TPM there is no table).
    Scenario("aavmf-kernel-tpm", "kernel", "efi=novamap root=/dev/vda2 console=ttyAMA0", novamap=True, tpm=True),
    Scenario("uboot-bootefi-tpm", "uboot", "efi=novamap root=/dev/vda2", novamap=True, tpm=True),
    # The initial RAM disk is measured after the copy: its event is among
    # the final events past those the copy covers.
    Scenario("aavmf-kernel-initrd-tpm", "kernel", "efi=novamap root=/dev/vda2", novamap=True, tpm=True,
             qemu_initrd=True, initrd=(QEMU_INITRD,), lines=(FROM_MEDIA_PATH, MEASURED_INITRD)),
]

RANDOM_SEED_GUID = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b"
SEED_VARIABLE = bytes(range(0xa0, 0xe0))
SEED_VARIABLE_FILE = "seed.bin"
UBOOT_SEED_ADDRESS = 0x40300000
SEED_LINE = re.compile(r"^seed table: at 0x[0-9a-f]{8} size (\d+) .*fresh ([0-9a-f]{64}) ok$", re.M)


def expected_bootargs(scenario):
    """What /chosen "bootargs" must hold: the load options' text, or none
    when they are empty."""
    if scenario.way == "volume":
        return None            # the boot manager passes no options
    if scenario.way == "shell":
        # The shell hands over the command line as typed, program included.
        return shell_command(scenario)
    if scenario.qemu_initrd:
        return f"{scenario.options} initrd=initrd"
    return scenario.options or None


def shell_command(scenario, options=None):
    return f"fs0:\\{SHELL_IMAGE} {scenario.options if options is None else options}"


class Boot:
    """One scenario's files in its work directory."""

    # The firmware's variables at power-on: the shipped store (no keys).
    variable_store = AAVMF_VARS

    def __init__(self, scenario, target_build, work):
        self.scenario = scenario
        self.target_build = target_build
        self.work = work
        self.bare_kernel = os.path.join(target_build, "tests", "kernel", "test-kernel.bin")
        if not os.path.isfile(self.bare_kernel):
            raise HarnessError(f"{self.bare_kernel} is missing: build the target first")
        self.image = os.path.join(work, "image.bin")
        self.boot_index = 0    # of the scenario's boots, which share one variable store

    def path(self, name):
        return os.path.join(self.work, name)

    def build(self):
        plain = self.path("kernel-plan.bin")
        kernel = self.path("kernel.bin")
        # The mode and interrupt masks are the firmware's to leave; the CPU
        # state table check compares them with what the loader recorded.
        run([sys.executable, os.path.join(TOOLS, "make-test-kernel"), "--input", self.bare_kernel,
             "--output", plain, "--r1", "0xffffffff", "--r2", "any",
             "--mode", "hyp" if self.scenario.hyp else "svc",
             "--a-bit", "any", "--interrupt-masks", "any"])
        command = [sys.executable, os.path.join(TOOLS, "make-uefi-test-kernel"),
                   "--input", plain, "--output", kernel]
        bootargs = expected_bootargs(self.scenario)
        if bootargs is not None:
            command += ["--bootargs", bootargs]
        if self.scenario.novamap:
            command += ["--novamap"] + tpm_plan_options(self.scenario)
        if self.scenario.seed:
            command += ["--seed-size", str(self.scenario.seed[self.boot_index])]
            if self.variable_boot():
                command += ["--seed-tail", SEED_VARIABLE.hex()]
        if self.scenario.pci_bus_master:
            command += ["--pci-bus-master", self.scenario.pci_bus_master]
        command += self.file_plan()
        run(command + self.plan_options())
        run([sys.executable, os.path.join(TOOLS, "pack-image"), "--build-dir", self.target_build,
             "--kernel", kernel, "--output", self.image])

    def plan_options(self):
        """Further make-uefi-test-kernel options, for drivers built on this one."""
        return []

    def variable_boot(self):
        return self.scenario.seed_variable and self.boot_index == 0

    def scenario_file(self, name):
        """The local copy of one of the scenario's files, made on first use:
        pseudo-random bytes of its size, or the machine's own tree with the
        marker at its root."""
        local = self.path(name)
        if os.path.exists(local):
            return local
        if name == NAMES_OUTSIDE_TREE_FILE:
            self.scenario_file(TREE_FILE)
            run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-V", "16", "-o", local, self.path("tree.dts")])
            with open(local, "r+b") as f:
                f.seek(32)  # size_dt_strings
                f.write(bytes(4))
            return local
        if name == TREE_FILE:
            dumped = self.path("machine.dtb")
            machine = "virt,virtualization=on" if self.scenario.hyp else "virt"
            run(["timeout", str(QEMU_TIMEOUT), *qemu_base(machine, "cortex-a15", 512), "-nodefaults",
                 "-display", "none", "-machine", f"dumpdtb={dumped}"], stdin=subprocess.DEVNULL)
            source = run(["dtc", "-q", "-I", "dtb", "-O", "dts", dumped])
            marked = re.sub(r"^/ \{", f"/ {{\n\tvorna,test-tree-file = <{TREE_MARKER:#x}>;", source, count=1,
                            flags=re.M)
            with open(self.path("tree.dts"), "w") as f:
                f.write(marked)
            run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-o", local, self.path("tree.dts")])
            return local
        size = FILE_SIZES[name]
        if name in BIG_FILES:
            with open(local, "wb") as f:
                f.write(os.urandom(BIG_FILE_ENDS))
                f.seek(size - BIG_FILE_ENDS)
                f.write(os.urandom(BIG_FILE_ENDS))
            return local
        data = bytearray()
        counter = 0
        while len(data) < size:
            data += hashlib.sha256(f"{name}:{counter}".encode()).digest()
            counter += 1
        with open(local, "wb") as f:
            f.write(bytes(data[:size]))
        return local

    def file_plan(self):
        """make-uefi-test-kernel's options for the file plan."""
        options = []
        if self.scenario.initrd == ():
            options.append("--no-initrd")
        elif self.scenario.initrd is not None:
            disk = self.path("expected-initrd.img")
            with open(disk, "wb") as out:
                for name in self.scenario.initrd:
                    with open(self.scenario_file(name), "rb") as f:
                        # Zeros become holes, as in the big files.
                        while chunk := f.read(1 << 20):
                            if chunk.count(0) == len(chunk):
                                out.seek(len(chunk), os.SEEK_CUR)
                            else:
                                out.write(chunk)
                out.truncate()
            options += ["--initrd", disk]
        if self.scenario.tree_marker is not None:
            options += ["--tree-marker", hex(self.scenario.tree_marker)]
        return options

    def volume(self, files):
        """A FAT volume holding FILES (volume path -> local file) and the
        scenario's own files."""
        files = dict(files, **{name: self.scenario_file(name) for name in self.scenario.files})
        for folder, names in self.scenario.folders:
            files.update({f"{folder}/{name}": self.scenario_file(name) for name in names})
        volume = self.path("volume.img")
        if os.path.exists(volume):
            os.remove(volume)
        data_kib = sum(os.path.getsize(source) for source in files.values()) // 1024
        run(["mkfs.vfat", "-C", volume, str(VOLUME_KIB + data_kib)])
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        folders = {folder for folder, _ in self.scenario.folders}
        for target in files:
            parts = target.split("/")[:-1]
            folders.update("/".join(parts[:depth]) for depth in range(1, len(parts) + 1))
        for folder in sorted(folders):
            run(["mmd", "-D", "s", "-i", volume, "::/" + folder], env=env)
        for target, source in files.items():
            run(["mcopy", "-o", "-i", volume, source, "::/" + target], env=env)
        return volume

    def aavmf_command(self):
        # A fresh variable store: boot entries of an earlier run would make
        # the firmware skip the disk.
        variables = self.path("vars.fd")
        if self.boot_index == 0:
            shutil.copyfile(self.variable_store, variables)
        command = ["-drive", f"if=pflash,format=raw,readonly=on,file={AAVMF_CODE}",
                   "-drive", f"if=pflash,format=raw,file={variables}"]
        way = self.scenario.way
        if way == "kernel":
            command += ["-kernel", self.image]
            if self.scenario.qemu_initrd:
                command += ["-initrd", self.scenario_file(QEMU_INITRD)]
            if self.scenario.options is not None:
                command += ["-append", self.scenario.options]
            return command
        if way == "volume":
            volume = self.volume({REMOVABLE_PATH: self.image})
        else:
            script = self.path("startup.nsh")
            with open(script, "w", newline="") as f:
                if self.variable_boot():
                    f.write(f"setvar RandomSeed -guid {RANDOM_SEED_GUID} -bs -rt -nv ={SEED_VARIABLE.hex()}\r\n")
                for options in self.scenario.failing_runs:
                    f.write(f"fs0:\\{SHELL_IMAGE} {options}\r\n")
                f.write(shell_command(self.scenario) + "\r\n")
                if self.scenario.fails:
                    f.write("reset -s\r\n")
            volume = self.volume({SHELL_IMAGE: self.image, "startup.nsh": script})
        return command + ["-drive", f"if=none,id=d0,format=raw,file={volume}",
                          "-device", "virtio-blk-pci,drive=d0", "-boot", "menu=on,splash-time=0"]

    def uboot_command(self):
        files = {REMOVABLE_PATH: self.image}
        set_seed = ""
        if self.variable_boot():
            files[SEED_VARIABLE_FILE] = self.path(SEED_VARIABLE_FILE)
            with open(files[SEED_VARIABLE_FILE], "wb") as f:
                f.write(SEED_VARIABLE)
            set_seed = (f"load virtio 0 {UBOOT_SEED_ADDRESS:#x} {SEED_VARIABLE_FILE}; setenv -e -bs -rt "
                        f"-guid {RANDOM_SEED_GUID} -i {UBOOT_SEED_ADDRESS:#x}:{len(SEED_VARIABLE):#x} RandomSeed; ")
        volume = self.volume(files)
        env = self.path("uboot-env.img")
        boot = f"bootefi {UBOOT_LOAD:#x} ${{fdtcontroladdr}}"
        # Each failing run returns to the command line, which goes on.
        failing = "".join(f"setenv bootargs {options}; {boot}; " for options in self.scenario.failing_runs)
        if failing and self.scenario.options is not None:
            failing += f"setenv bootargs {self.scenario.options}; "
        variables = ["bootdelay=0",
                     f"bootcmd=virtio scan; load virtio 0 {UBOOT_LOAD:#x} {REMOVABLE_PATH.lower()}; {set_seed}"
                     f"{failing}{boot}" + ("; poweroff" if self.scenario.fails else "")]
        if self.scenario.options is not None:
            variables.append(f"bootargs={self.scenario.options}")
        run([sys.executable, os.path.join(TOOLS, "make-uboot-env"), "--output", env, *variables])
        return ["-bios", UBOOT_BIOS, "-drive", f"if=pflash,format=raw,unit=1,file={env}",
                "-drive", f"if=none,id=d0,format=raw,file={volume}", "-device", "virtio-blk-device,drive=d0"]

    def reserving_tree(self, command):
        """The tree QEMU makes for this machine, with memory reservations."""
        dumped = self.path("virt.dtb")
        run(["timeout", str(QEMU_TIMEOUT), *command, "-machine", f"dumpdtb={dumped}"],
            stdin=subprocess.DEVNULL)
        source = run(["dtc", "-q", "-I", "dtb", "-O", "dts", dumped])
        header = "/dts-v1/;\n"
        if not source.startswith(header):
            raise HarnessError("dtc's output does not begin with /dts-v1/;")
        reservations = "".join(f"/memreserve/ {a:#x} {n:#x};\n" for a, n in TREE_RESERVATIONS)
        with open(self.path("reserving.dts"), "w") as f:
            f.write(header + reservations + source[len(header):])
        tree = self.path("reserving.dtb")
        run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-o", tree, self.path("reserving.dts")])
        return tree

    def qemu_command(self):
        machine = "virt,virtualization=on" if self.scenario.hyp else "virt"
        common = qemu_base(machine, "cortex-a15", self.scenario.memory) + [
                  "-display", "none", "-monitor", "none", "-serial", "stdio", "-nodefaults",
                  "-no-reboot", "-semihosting-config", "enable=on,target=native"]
        if self.scenario.rng == "device":
            common += ["-device", "virtio-rng-device"]
        elif self.scenario.rng == "pci":
            common += ["-device", "pcie-root-port,id=rp1,bus=pcie.0,chassis=1", "-device", "virtio-rng-pci,bus=rp1"]
        if self.scenario.tpm:
            common += ["-chardev", f"socket,id=chrtpm,path={Swtpm.socket_path(self.work)}",
                       "-tpmdev", "emulator,id=tpm0,chardev=chrtpm", "-device", "tpm-tis-device,tpmdev=tpm0"]
        if self.scenario.way == "uboot":
            return common + self.uboot_command()
        command = common + self.aavmf_command()
        if self.scenario.reservations:
            command += ["-dtb", self.reserving_tree(command)]
        return command


def raw_load_options(scenario):
    """The load options' bytes as both firmwares pass their text: UTF-16
    with its terminator."""
    text = expected_bootargs(scenario)
    return text.encode("utf-16-le") + b"\0\0" if text else b""


def tpm_plan_options(scenario):
    if not scenario.tpm:
        return ["--tpm", "absent"]
    digest = hashlib.sha256(raw_load_options(scenario)).hexdigest()
    initrd_event = ["--initrd-event"] if scenario.qemu_initrd and scenario.initrd else []
    return ["--tpm", "present", "--load-options-sha256", digest] + initrd_event


class Swtpm:
    """A TPM 2.0 of its own for one scenario: a fresh state directory and
    control socket in the work directory. --terminate ends it when QEMU
    lets go of the socket; leaving the block ends it whatever happened."""

    START_TIMEOUT = 10

    def __init__(self, work):
        self.directory = os.path.join(work, "tpm")
        self.process = None

    @staticmethod
    def socket_path(work):
        return os.path.join(work, "tpm", "sock")

    def __enter__(self):
        shutil.rmtree(self.directory, ignore_errors=True)
        os.makedirs(self.directory)
        socket = self.socket_path(os.path.dirname(self.directory))
        self.log = open(os.path.join(self.directory, "swtpm.log"), "w")
        try:
            self.process = subprocess.Popen(
                ["swtpm", "socket", "--tpm2", "--tpmstate", f"dir={self.directory}",
                 "--ctrl", f"type=unixio,path={socket}", "--terminate"],
                stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + self.START_TIMEOUT
            while not os.path.exists(socket):
                if self.process.poll() is not None:
                    raise HarnessError(f"swtpm ended with {self.process.returncode} before it listened")
                if time.monotonic() > deadline:
                    raise HarnessError(f"swtpm did not listen within {self.START_TIMEOUT} s")
                time.sleep(0.05)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return False


PCR9_EVENT = re.compile(r"^tpm pcr9 event: (log|final|covered) (\S+)$", re.M)
PCR9_BANK = re.compile(r"^tpm pcr9 bank: ([0-9a-f]{64})$", re.M)


def check_pcr9_replay(output):
    """PCR 9 as the TPM holds it must be the replay of every PCR 9 event of
    the copied log and of the final events past those the copy covers.
    Returns the digests of those final events."""
    bank = PCR9_BANK.search(output)
    if not bank:
        raise HarnessError("the test kernel printed no PCR 9 value")
    pcr = bytes(32)
    replayed = 0
    final = []
    for where, digest in PCR9_EVENT.findall(output):
        if where == "covered":
            continue
        if where == "final":
            final.append(digest)
        if not re.fullmatch(r"[0-9a-f]{64}", digest):
            raise HarnessError(f"a PCR 9 event without a SHA-256 digest: {digest!r}")
        pcr = hashlib.sha256(pcr + bytes.fromhex(digest)).digest()
        replayed += 1
    if replayed == 0:
        raise HarnessError("no PCR 9 event to replay")
    if pcr.hex() != bank.group(1):
        raise HarnessError(f"the replay of {replayed} PCR 9 events gives {pcr.hex()}, the TPM holds {bank.group(1)}")
    print(f"PCR 9 replay of {replayed} events matches the TPM")
    return final


def loader_lines(output):
    """The loader's prefixed console lines, prefix removed."""
    return [line[line.index(PREFIX) + len(PREFIX):] for line in output.splitlines() if PREFIX in line]


def check_console(scenario, output):
    """The lines of the log level the options set: errors only after "quiet",
    the information lines by default, the debug lines after "efi=debug". A
    healthy boot prints no error at all."""
    lines = loader_lines(output)
    problems = []
    if scenario.failing_runs:
        lines, problems = last_run_lines(scenario, lines)
    problems += [f"error message: {line!r}" for line in lines
                 if line.startswith("ERROR: ") and line not in scenario.errors]
    problems += [f"no {line!r}" for line in scenario.lines + scenario.errors if line not in lines]
    if scenario.initrd == ():
        problems += [f"loaded although no RAM disk was to be: {line!r}" for line in lines
                     if line in (FROM_MEDIA_PATH, FROM_OPTION)]
    problems += [f"measurement failed: {line!r}" for line in lines if line.startswith("WARNING: Failed to measure")]
    if scenario.console == "errors":
        problems += [f"printed although quiet: {line!r}" for line in lines if not line.startswith("ERROR: ")]
        return problems
    if BOOTING not in lines:
        problems.append(f"no {BOOTING!r}")
    mode = f"Entering in {'HYP' if scenario.hyp else 'SVC'} mode with MMU "
    if not any(line.startswith(mode) for line in lines):
        problems.append(f"no {mode + '...'!r}")
    if scenario.seed or scenario.pci_bus_master:
        # A seed from the RNG or the variable, or none to be had: no warning.
        problems += [f"warning: {line!r}" for line in lines if line.startswith("WARNING: ")]
    debug = [line for line in lines if line.startswith("DEBUG: ")]
    if scenario.console == "info":
        problems += [f"debug line at the default level: {line!r}" for line in debug]
        return problems
    running = KERNEL_RUNNING.search(output)
    placements = [m for m in map(PLACEMENT.match, debug) if m]
    if len(placements) != 1:
        problems.append(f"{len(placements)} placement lines (expected one)")
    elif running:
        image, reserve = (int(g, 16) for g in placements[0].groups())
        kernel = int(running.group(1), 16)
        if image != kernel or reserve != kernel - KERNEL_TO_RESERVATION:
            problems.append(f"placement line says image {image:#x}, reserve {reserve:#x}; "
                            f"the kernel runs at {kernel:#x}")
    return problems


def last_run_lines(scenario, lines):
    """The lines of the last run, and the problems of the failing runs before
    it, which must have printed the scenario's failing lines."""
    runs = [i for i, line in enumerate(lines) if line == BOOTING]
    expected = len(scenario.failing_runs) + 1
    if len(runs) != expected:
        return lines, [f"{len(runs)} runs of the loader (expected {expected})"]
    failed, last = lines[:runs[-1]], lines[runs[-1]:]
    return last, [f"the failing runs printed no {line!r}" for line in scenario.failing_lines if line not in failed]


def clean_console(text):
    """The firmware's console without its carriage returns and screen
    control sequences."""
    return re.sub(r"\x1b\[[0-9;=?]*[A-Za-z]", "", text).replace("\r", "")


def keep_log(output, log):
    """The console into the scenario's log and onto stdout, for CTest."""
    with open(log, "w") as f:
        f.write(output)
    print(output, end="" if output.endswith("\n") else "\n")


def kernel_verdict(returncode, output):
    """The problem, if any, of a boot that should end with the kernel's pass."""
    if returncode != 0 or "RESULT: PASS" not in output:
        return [f"QEMU exited with {returncode} without the kernel's RESULT: PASS"]
    return []


def boot(scenario, command, log):
    result = subprocess.run(["timeout", str(QEMU_TIMEOUT), *command], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = clean_console(result.stdout.decode(errors="replace"))
    keep_log(output, log)
    if result.returncode == 124:
        raise HarnessError(f"QEMU did not end within {QEMU_TIMEOUT} s")
    if scenario.fails:
        verdict = [] if result.returncode == 0 and "test kernel:" not in output else [
            f"QEMU exited with {result.returncode}; a failed boot must not reach the kernel"]
    else:
        verdict = kernel_verdict(result.returncode, output)
    problems = verdict + check_console(scenario, output)
    if problems:
        raise HarnessError("; ".join(problems))
    return output


def run_scenario(scenario, target_build, work):
    os.makedirs(work, exist_ok=True)
    b = Boot(scenario, os.path.abspath(target_build), os.path.abspath(work))
    fresh = []
    for b.boot_index in range(len(scenario.seed or (0,))):
        b.build()
        log = b.path("qemu.log" if b.boot_index == 0 else f"qemu-{b.boot_index}.log")
        if scenario.tpm:
            with Swtpm(b.work):
                output = boot(scenario, b.qemu_command(), log)
            final = check_pcr9_replay(output)
            if scenario.qemu_initrd and scenario.initrd:
                with open(b.scenario_file(QEMU_INITRD), "rb") as f:
                    if hashlib.sha256(f.read()).hexdigest() not in final:
                        raise HarnessError("no final PCR 9 event with the SHA-256 of the initial RAM disk")
        else:
            output = boot(scenario, b.qemu_command(), log)
        seed = SEED_LINE.search(output)
        if seed:
            fresh.append(seed.group(2))
    if len(fresh) != len([size for size in scenario.seed or () if size]):
        raise HarnessError("a boot with a seed table printed no fresh bytes")
    # The fresh bytes of two boots are not the same.
    if len(fresh) > 1 and len(set(fresh)) != len(fresh):
        raise HarnessError(f"the seed's fresh bytes repeat across boots: {fresh}")


if __name__ == "__main__":
    sys.exit(scenario_main("uefi", "Boot the image through UEFI in one scenario.", SCENARIOS, run_scenario))
