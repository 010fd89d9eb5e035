#!/usr/bin/env python3
"""Secure Boot end to end: the image signed with sbsign under AAVMF32 with
the test keys enrolled, one scenario at a time.

    secure_boot_scenarios.py --list
    secure_boot_scenarios.py --target-build DIR --work-dir DIR SCENARIO

The fixture comes from the test build, in fixture/ beside the work
directories (tests/system/secure_boot/CMakeLists.txt): the test keys and
the variable store with them enrolled, of which every run gets a fresh copy.
Packing and booting are the UEFI scenarios' (tests/system/uefi) and, for
the boot-loader way, the boot scenarios' (tests/system/boot); this driver
signs the packed image (sbsign, checked with sbverify and tools/check-image)
and says what must come of it:
  - signed with the enrolled db key: the loader runs, reports Secure Boot
    as enabled, and the test kernel's UEFI checks pass; "dtb=" on the
    command line is refused before anything is loaded, and the kernel gets
    the firmware's tree;
  - unsigned, or signed with a key that db does not hold: the firmware
    refuses it, the loader never runs;
  - with the shipped store (setup mode): the signed image boots and the
    loader does not report Secure Boot;
  - the boot-loader way (QEMU's -kernel on virt, U-Boot's bootz): the
    signed image boots exactly as the unsigned one, the same console output.
"""
import dataclasses
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "uefi"))
sys.path.insert(0, os.path.join(HERE, "..", "boot"))
import boot_scenarios as loader_way  # noqa: E402
import uefi_scenarios as uefi  # noqa: E402
from scenario_driver import HarnessError, run, scenario_main  # noqa: E402

TOOLS = os.path.join(uefi.TOP, "tools")

SECURE_BOOT_ON = "UEFI Secure Boot is enabled."
DTB_REFUSED = "ERROR: Ignoring DTB from command line."
DTB_FROM_FIRMWARE = "Using DTB from configuration table"
DTB_FROM_FILES = "Using DTB from command line"
# Where the firmware ends up once nothing it may start is left; it then
# waits for a key, so the run is stopped there.
NOTHING_TO_BOOT = "BdsDxe: No bootable option or device was found."
# A root property that only the firmware's tree carries: the kernel's
# tree-origin check tells it from a tree the loader made or read from a file.
TREE_MARKER = ("vorna,test-tree-origin", "firmware")
# The boot manager's word for an image from the volume that db does not allow.
VOLUME_REFUSED = re.compile(r"BdsDxe: failed to load Boot\d+ .* from PciRoot\(.*: Access Denied$")


@dataclasses.dataclass
class Scenario:
    name: str
    way: str                    # kernel, volume (AAVMF32); bootloader (boot scenario); check-image
    signing: str = "db"         # db: the enrolled key; other-db: a key db lacks; none: unsigned
    store: str = "enrolled"     # enrolled: the test keys; shipped: the firmware's own (setup mode)
    options: str = None         # load options (-append)
    console: str = "info"       # the log level's lines: info (default), errors (quiet)
    boot_scenario: str = None   # the boot scenario of the boot-loader way

    @property
    def refused(self):
        return self.store == "enrolled" and self.signing != "db"


SCENARIOS = [
    Scenario("enforced-kernel", "kernel", options="root=/dev/vda2 console=ttyAMA0"),
    Scenario("enforced-kernel-dtb", "kernel", options="dtb=/tree.dtb console=ttyAMA0"),
    # The refusal is an error: it stays after "quiet", the Secure Boot report goes.
    Scenario("enforced-kernel-dtb-quiet", "kernel", options="quiet dtb=/tree.dtb", console="errors"),
    Scenario("enforced-volume", "volume"),
    Scenario("refused-unsigned-kernel", "kernel", signing="none"),
    Scenario("refused-other-key-kernel", "kernel", signing="other-db"),
    Scenario("refused-unsigned-volume", "volume", signing="none"),
    Scenario("refused-other-key-volume", "volume", signing="other-db"),
    Scenario("setup-mode-kernel", "kernel", store="shipped", options="root=/dev/vda2"),
    Scenario("bootloader-virt-kernel", "bootloader", boot_scenario="virt-kernel"),
    Scenario("bootloader-uboot-bootz", "bootloader", boot_scenario="uboot-bootz"),
    Scenario("check-image", "check-image"),
]


class Fixture:
    """The test build's keys and enrolled store for this work directory."""

    def __init__(self, work):
        self.root = os.path.join(os.path.dirname(work), "fixture")
        self.store = os.path.join(self.root, "enrolled-vars.fd")
        self.keys = os.path.join(self.root, "keys")
        if not os.path.isfile(self.store):
            raise HarnessError(f"{self.store} is missing: build the test build (scripts/test does)")

    def sign(self, image, key, output):
        """IMAGE signed with test key KEY as OUTPUT, verified the way the
        README shows and accepted by the image check."""
        crt = os.path.join(self.keys, f"test-{key}.crt")
        run(["sbsign", "--key", os.path.join(self.keys, f"test-{key}.key"), "--cert", crt,
             "--output", output, image])
        run(["sbverify", "--cert", crt, output])
        run([sys.executable, os.path.join(TOOLS, "check-image"), "--elf", image + ".elf", "--binary", output])
        return output


def uefi_scenario(scenario):
    return uefi.Scenario(scenario.name, scenario.way, scenario.options, console=scenario.console)


class FirmwareBoot(uefi.Boot):
    """A UEFI scenario's boot with the store and the signing of this one."""

    def __init__(self, scenario, target_build, work):
        fixture = Fixture(work)
        super().__init__(uefi_scenario(scenario), target_build, work)
        self.secure = scenario
        self.fixture = fixture
        if scenario.store == "enrolled":
            self.variable_store = fixture.store

    def plan_options(self):
        return ["--root-property", "=".join(TREE_MARKER)]

    def build(self):
        super().build()
        if self.secure.signing != "none":
            self.image = self.fixture.sign(self.image, self.secure.signing, self.path("image.signed.bin"))

    def qemu_command(self):
        """The firmware gets QEMU's own tree for the machine, marked."""
        command = super().qemu_command()
        tree = self.path("marked.dtb")
        run(["timeout", str(uefi.QEMU_TIMEOUT), *command, "-machine", f"dumpdtb={tree}"],
            stdin=subprocess.DEVNULL)
        run(["fdtput", "-t", "s", tree, "/", *TREE_MARKER])
        return command + ["-dtb", tree]


def run_firmware(command, log, stop_at=None):
    """QEMU's console as text, screen controls removed; stopped once a line
    reads STOP_AT."""
    lines = []
    with subprocess.Popen(["timeout", str(uefi.QEMU_TIMEOUT), *command], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as qemu:
        for raw in qemu.stdout:
            line = uefi.clean_console(raw.decode(errors="replace"))
            lines.append(line)
            if stop_at is not None and line.rstrip("\n") == stop_at:
                qemu.terminate()
                break
        qemu.wait()
    output = "".join(lines)
    uefi.keep_log(output, log)
    return qemu.returncode, output


def check_refused(scenario, output):
    problems = []
    if uefi.PREFIX in output:
        problems.append("the loader ran")
    if "test kernel:" in output:
        problems.append("the kernel ran")
    if NOTHING_TO_BOOT not in output:
        problems.append(f"no {NOTHING_TO_BOOT!r}")
    if scenario.way == "volume" and not any(VOLUME_REFUSED.match(line) for line in output.splitlines()):
        problems.append("no refusal (Access Denied) of the volume's image")
    return problems


def check_booted(scenario, returncode, output):
    """The UEFI scenarios' console check, with the refusal of "dtb=" as the
    one error expected under Secure Boot; the Secure Boot report as the store
    has it; the kernel's verdict."""
    lines = uefi.loader_lines(output)
    enforced = scenario.store == "enrolled"
    expected_errors = [DTB_REFUSED] if enforced and "dtb=" in (scenario.options or "") else []
    problems = []
    for error in expected_errors:
        if lines.count(error) != 1:
            problems.append(f"{error!r} {lines.count(error)} times (expected once)")
    rest = "".join(line for line in output.splitlines(keepends=True)
                   if not any(line.rstrip("\n").endswith(uefi.PREFIX + e) for e in expected_errors))
    problems += uefi.check_console(uefi_scenario(scenario), rest)
    reported = enforced and scenario.console != "errors"
    if (SECURE_BOOT_ON in lines) != reported:
        problems.append(f"{SECURE_BOOT_ON!r} {'missing' if reported else 'printed'}")
    if expected_errors and DTB_REFUSED in lines:
        # Refused before any loading: the firmware's tree (the kernel's
        # tree-origin check shows it too), never a file's.
        chosen = lines[lines.index(DTB_REFUSED) + 1:]
        if DTB_FROM_FILES in lines:
            problems.append(f"{DTB_FROM_FILES!r} although refused")
        elif scenario.console != "errors" and DTB_FROM_FIRMWARE not in chosen:
            problems.append(f"no {DTB_FROM_FIRMWARE!r} after the refusal")
    return uefi.kernel_verdict(returncode, output) + problems


def run_firmware_scenario(scenario, target_build, work):
    b = FirmwareBoot(scenario, target_build, work)
    b.build()
    if scenario.refused:
        _, output = run_firmware(b.qemu_command(), b.path("qemu.log"), stop_at=NOTHING_TO_BOOT)
        problems = check_refused(scenario, output)
    else:
        returncode, output = run_firmware(b.qemu_command(), b.path("qemu.log"))
        if returncode == 124:
            raise HarnessError(f"QEMU did not end within {uefi.QEMU_TIMEOUT} s")
        problems = check_booted(scenario, returncode, output)
    if problems:
        raise HarnessError("; ".join(problems))


def run_bootloader_scenario(scenario, target_build, work):
    """The boot scenario as it stands, then again with the image signed:
    both pass, with the same console output."""
    by_name = {s.name: s for s in loader_way.SCENARIOS}
    fixture = Fixture(work)
    b = loader_way.Boot(by_name[scenario.boot_scenario], target_build, work)
    _, load = b.build()
    logs = {}
    for kind in ("unsigned", "signed"):
        if kind == "signed":
            b.image = fixture.sign(b.image, "db", os.path.join(work, "image.signed.bin"))
        logs[kind] = os.path.join(work, f"qemu-{kind}.log")
        loader_way.boot_to_result(b.qemu_command(load), logs[kind])
    outputs = {kind: open(log, errors="replace").read() for kind, log in logs.items()}
    if outputs["signed"] != outputs["unsigned"]:
        raise HarnessError("the signed image's boot differs from the unsigned one's "
                           f"(compare {logs['unsigned']} and {logs['signed']})")


def patched(data, offset, value):
    data = bytearray(data)
    data[offset:offset + len(value)] = value
    return bytes(data)


def run_check_image_scenario(scenario, target_build, work):
    """tools/check-image takes the signed image and refuses what signing
    does not explain."""
    fixture = Fixture(work)
    image = os.path.join(work, "image.bin")
    run([sys.executable, os.path.join(TOOLS, "pack-image"), "--build-dir", target_build, "--kernel",
         os.path.join(target_build, "tests", "kernel", "default-test-kernel.bin"), "--output", image])
    signed = open(fixture.sign(image, "db", os.path.join(work, "image.signed.bin")), "rb").read()
    unsigned = open(image, "rb").read()
    (table_start,) = struct.unpack_from("<I", signed, 0xd8)
    cases = [
        ("signed", signed, True),
        ("unsigned", unsigned, True),
        ("a code byte changed, unsigned", patched(unsigned, 0x1004, bytes([unsigned[0x1004] ^ 1])), False),
        ("bytes behind the image, no certificate table", unsigned + bytes(8), False),
        ("a byte behind the certificate table", signed + b"\0", False),
        ("a code byte changed after signing", patched(signed, 0x1004, bytes([signed[0x1004] ^ 1])), False),
        ("a wrong checksum", patched(signed, 0x98, struct.pack("<I", 1)), False),
        ("a certificate that is not PKCS#7", patched(signed, table_start + 6, struct.pack("<H", 1)), False),
    ]
    wrong = []
    for name, data, accepted in cases:
        path = os.path.join(work, "case.bin")
        with open(path, "wb") as f:
            f.write(data)
        result = subprocess.run([sys.executable, os.path.join(TOOLS, "check-image"), "--elf", image + ".elf",
                                 "--binary", path], capture_output=True, text=True)
        print(f"{name}: exit {result.returncode} {result.stdout.strip()}{result.stderr.strip()}")
        if (result.returncode == 0) != accepted:
            wrong.append(f"{name}: {'refused' if accepted else 'accepted'}")
        elif accepted and len(result.stdout.splitlines()) != 1:
            wrong.append(f"{name}: accepted without the one line that says so")
    if wrong:
        raise HarnessError("; ".join(wrong))


def run_scenario(scenario, target_build, work):
    os.makedirs(work, exist_ok=True)
    target_build, work = os.path.abspath(target_build), os.path.abspath(work)
    if scenario.way == "bootloader":
        run_bootloader_scenario(scenario, target_build, work)
    elif scenario.way == "check-image":
        run_check_image_scenario(scenario, target_build, work)
    else:
        run_firmware_scenario(scenario, target_build, work)


if __name__ == "__main__":
    sys.exit(scenario_main("secure_boot", "Boot the signed image in one Secure Boot scenario.", SCENARIOS,
                           run_scenario))
