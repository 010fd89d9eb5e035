#!/usr/bin/env python3
"""Boots the image through AAVMF32 (-kernel) with a display device, one
scenario at a time.

    graphics_scenarios.py --list
    graphics_scenarios.py --target-build DIR --work-dir DIR SCENARIO

Built on uefi_scenarios.py's boot: the test kernel's display plan
(make-uefi-test-kernel --display) says which mode the display information
table must describe, or that there must be none. The kernel checks the
table, draws a pattern through it and waits for a byte on the serial line;
meanwhile this driver takes a screen dump through QEMU's monitor (on a unix
socket) and then sends the byte. The scenario passes when the kernel says
RESULT: PASS and every pixel of the dump, of the expected size, is the
pattern's. For the mode list ("video=efifb:list") the driver either sends a
key on the serial line soon after the prompt, and the boot must go on at
once, or sends none, and the boot must go on after the loader's 10 s.

The configuration tables are readable by the kernel only while their
addresses stay physical, so every scenario boots with "efi=novamap".
"""
import dataclasses
import os
import queue
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import uefi_scenarios as uefi  # noqa: E402
from scenario_driver import HarnessError, scenario_main  # noqa: E402

# virt's PL011, the firmware's serial console: the kernel waits on it.
UART = 0x09000000
PROMPT = "Press any key to continue (or wait 10 seconds)"
PATTERN_DRAWN = "display pattern: drawn"
# The loader waits 10 s for a key; a key sent this long after the prompt
# must end the wait well before that.
KEY_DELAY = 1.0
KEY_WAIT = 10.0
# The mode list of the firmware's ramfb: three BGR modes, 800x600 current.
RAMFB_LIST = ["Available graphics modes are 0-2",
              "Mode   0   : Resolution 640x480-bgr",
              "Mode   1 * : Resolution 800x600-bgr",
              "Mode   2   : Resolution 1024x768-bgr"]


@dataclasses.dataclass
class Scenario:
    name: str
    video: str = None             # the value of the option "video", or none
    device: str = "ramfb"         # the display device
    display: tuple = (800, 600)   # the table's mode; None: no table
    key: bool = None              # a mode list: True sends a key, False none
    errors: tuple = ()            # loader error lines that must appear


SCENARIOS = [
    Scenario("graphics-ramfb-current-mode"),
    Scenario("graphics-ramfb-resolution", "efifb:1024x768", display=(1024, 768)),
    Scenario("graphics-ramfb-mode-number", "efifb:mode=2", display=(1024, 768)),
    Scenario("graphics-ramfb-largest-mode", "efifb:auto", display=(1024, 768)),
    Scenario("graphics-ramfb-list-key", "efifb:list", key=True),
    Scenario("graphics-ramfb-list-timeout", "efifb:list", key=False),
    # Numbers too large for their fields name no mode: not the one their
    # low bits would (1024x768, mode 2), and the current mode stays.
    Scenario("graphics-ramfb-mode-number-too-large", "efifb:mode=4294967298",
             errors=("ERROR: Requested mode is invalid",)),
    Scenario("graphics-ramfb-width-too-large", "efifb:4294968320x768",
             errors=("ERROR: Couldn't find requested mode",)),
    Scenario("graphics-ramfb-depth-too-large", "efifb:1024x768-288", errors=("ERROR: Couldn't find requested mode",)),
    # Every mode PixelBltOnly: no framebuffer to describe.
    Scenario("graphics-virtio-gpu-no-table", "efifb:auto", device="virtio-gpu-pci", display=None),
]


def pattern_pixel(x, y):
    """The test kernel's pattern (tests/kernel/display_check.cpp)."""
    return bytes((x & 0xff, y & 0xff, (((x >> 8) << 4) | (y >> 8)) ^ 0xa5))


def read_ppm(path):
    """Width, height and the RGB bytes of a binary PPM with maxval 255."""
    with open(path, "rb") as f:
        data = f.read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not fields:
        raise HarnessError("the screen dump is no binary PPM with maxval 255")
    width, height = int(fields.group(1)), int(fields.group(2))
    pixels = data[fields.end():]
    if len(pixels) != width * height * 3:
        raise HarnessError(f"the screen dump holds {len(pixels)} bytes for {width}x{height}")
    return width, height, pixels


def check_screen(path, display):
    width, height, pixels = read_ppm(path)
    if (width, height) != display:
        raise HarnessError(f"the screen is {width}x{height}, expected {display[0]}x{display[1]}")
    for y in range(height):
        row = b"".join(pattern_pixel(x, y) for x in range(width))
        if pixels[y * width * 3:(y + 1) * width * 3] != row:
            line = pixels[y * width * 3:(y + 1) * width * 3]
            x = next(i for i in range(width) if line[3 * i:3 * i + 3] != row[3 * i:3 * i + 3])
            raise HarnessError(f"pixel ({x}, {y}) is {line[3 * x:3 * x + 3].hex()}, "
                               f"the pattern's is {row[3 * x:3 * x + 3].hex()}")


class Monitor:
    """QEMU's human monitor on a unix socket."""

    def __init__(self, path):
        self.path = path
        self.sock = None

    def command(self, text, timeout=30):
        if self.sock is None:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(timeout)
            self.sock.connect(self.path)
            self.read_prompt()
        self.sock.sendall(text.encode() + b"\n")
        return self.read_prompt()

    def read_prompt(self):
        answer = b""
        while not answer.endswith(b"(qemu) "):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise HarnessError("the monitor closed its socket")
            answer += chunk
        return answer.decode(errors="replace")

    def close(self):
        if self.sock is not None:
            self.sock.close()


class GraphicsBoot(uefi.Boot):
    def __init__(self, scenario, target_build, work, monitor_path):
        options = "efi=novamap" + (f" video={scenario.video}" if scenario.video else "")
        super().__init__(uefi.Scenario(scenario.name, "kernel", options, novamap=True, errors=scenario.errors),
                         target_build, work)
        self.graphics = scenario
        self.monitor_path = monitor_path

    def plan_options(self):
        if self.graphics.display is None:
            return ["--display", "none"]
        width, height = self.graphics.display
        return ["--display", f"{width}x{height}", "--display-wait-uart", hex(UART)]

    def qemu_command(self):
        command = super().qemu_command()
        command[command.index("-monitor") + 1] = f"unix:{self.monitor_path},server,nowait"
        return command + ["-device", self.graphics.device]


def read_lines(stream, lines):
    for raw in iter(stream.readline, b""):
        lines.put((time.monotonic(), raw.decode(errors="replace")))
    lines.put((time.monotonic(), None))


def boot(scenario, b, monitor):
    """Runs QEMU, answers the prompt and the drawn pattern; the console, and
    the seconds from the prompt to the next line."""
    process = subprocess.Popen(["timeout", str(uefi.QEMU_TIMEOUT), *b.qemu_command()], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = queue.Queue()
    threading.Thread(target=read_lines, args=(process.stdout, lines), daemon=True).start()
    output, prompt_at, waited, dumped = [], None, None, False
    try:
        while True:
            at, line = lines.get()
            if line is None:
                break
            line = uefi.clean_console(line)
            output.append(line)
            if prompt_at is not None and waited is None and line.strip():
                waited = at - prompt_at
            if PROMPT in line and prompt_at is None:
                prompt_at = at
                if scenario.key:
                    time.sleep(KEY_DELAY)
                    process.stdin.write(b" ")
                    process.stdin.flush()
            if PATTERN_DRAWN in line and not dumped:
                monitor.command(f"screendump {b.path('screen.ppm')}")
                dumped = True
                process.stdin.write(b"\n")
                process.stdin.flush()
        process.wait()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    text = "".join(output)
    uefi.keep_log(text, b.path("qemu.log"))
    if process.returncode == 124:
        raise HarnessError(f"QEMU did not end within {uefi.QEMU_TIMEOUT} s")
    problems = uefi.kernel_verdict(process.returncode, text) + uefi.check_console(b.scenario, text)
    if scenario.display is not None and not dumped:
        problems.append("the kernel drew no pattern")
    if problems:
        raise HarnessError("; ".join(problems))
    return text, prompt_at is not None, waited


def check_list(scenario, text, prompted, waited):
    if not prompted:
        raise HarnessError("no mode list prompt")
    missing = [line for line in RAMFB_LIST if line not in text.splitlines()]
    if missing:
        raise HarnessError(f"mode list lines missing: {missing}")
    if waited is None:
        raise HarnessError("nothing followed the prompt")
    # Loose bounds: a loaded machine only takes longer, and 10 s apart from
    # the key's second is still far.
    if scenario.key and waited > KEY_WAIT - 2:
        raise HarnessError(f"the boot went on {waited:.1f} s after the prompt, although a key came after "
                           f"{KEY_DELAY} s")
    if not scenario.key and not KEY_WAIT - 0.5 <= waited <= KEY_WAIT + 10:
        raise HarnessError(f"the boot went on {waited:.1f} s after the prompt, expected after {KEY_WAIT} s")


def run_scenario(scenario, target_build, work):
    os.makedirs(work, exist_ok=True)
    # A unix socket's path is short; the work directory's may not be.
    sockets = tempfile.mkdtemp(prefix="vg", dir="/tmp")
    monitor = Monitor(os.path.join(sockets, "m"))
    try:
        b = GraphicsBoot(scenario, os.path.abspath(target_build), os.path.abspath(work), monitor.path)
        b.build()
        screen = b.path("screen.ppm")
        if os.path.exists(screen):
            os.remove(screen)
        text, prompted, waited = boot(scenario, b, monitor)
    finally:
        monitor.close()
        shutil.rmtree(sockets, ignore_errors=True)
    if scenario.key is not None:
        check_list(scenario, text, prompted, waited)
    elif prompted:
        raise HarnessError("a mode list although none was asked for")
    if scenario.display is not None:
        check_screen(screen, scenario.display)


if __name__ == "__main__":
    sys.exit(scenario_main("uefi", "Boot the image through UEFI with a display device.", SCENARIOS, run_scenario))
