#!/usr/bin/env python3
"""Packing: the file layout a boot loader and firmware read, the build checks,
and the refusals of bad input.

    packing_test.py --target-build DIR --work-dir DIR [unittest args]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
ARGS = None
KERNEL_BYTES = bytes(range(64))
EARLIER_IMAGE = b"an earlier image"


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def symbols(elf):
    nm = run("arm-none-eabi-nm", elf).stdout
    return {f[2]: int(f[0], 16) for f in (line.split() for line in nm.splitlines()) if len(f) == 3}


class PackedImage(unittest.TestCase):
    """One image packed from a kernel of an odd length, read as the outside world reads it."""

    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(ARGS.work_dir, "layout")
        os.makedirs(cls.work, exist_ok=True)
        cls.kernel = os.path.join(cls.work, "kernel.bin")
        with open(cls.kernel, "wb") as f:
            f.write(bytes((i * 7) & 0xFF for i in range(100003)))
        cls.image_path = os.path.join(cls.work, "image.bin")
        result = run(os.path.join(TOP, "tools", "pack-image"), "--build-dir", ARGS.target_build,
                     "--kernel", cls.kernel, "--output", cls.image_path, "--bss-size", "0x38e9c")
        if result.returncode:
            raise AssertionError(result.stderr)
        cls.image = open(cls.image_path, "rb").read()
        cls.symbols = symbols(cls.image_path + ".elf")

    def word(self, offset):
        return struct.unpack_from("<I", self.image, offset)[0]

    def test_header_words(self):
        self.assertEqual(self.image[:2], b"MZ")
        self.assertEqual(self.word(0), self.word(4))   # the second EOR undoes the first
        self.assertEqual(self.word(0x20), 0xEA0003F6)  # branch to 0x1000
        self.assertEqual([self.word(o) for o in (0x24, 0x28, 0x30, 0x34, 0x3C)],
                         [0x016F2818, 0, 0x04030201, 0x45454545, 0x40])
        self.assertEqual(self.word(0x2C), len(self.image))
        self.assertEqual(self.word(0x2C), self.symbols["image_end"])

    def test_extension_table(self):
        table = self.word(0x38)
        self.assertEqual(table, self.symbols["boot_ext_table"])
        self.assertEqual(self.word(table), 6)
        self.assertEqual(self.image[table + 4:table + 8], b"BXTV")
        size_word = self.word(table + 8)
        self.assertEqual(size_word, self.symbols["payload_unpacked_size"])
        self.assertEqual(self.word(size_word), 100003)
        self.assertEqual([self.word(table + 4 * i) for i in (3, 4, 5, 6)], [0x38E9C, 0x8000, 0x10000, 0])

    # The PE/COFF header's fixed fields: (offset, struct format, values).
    PE_FIXED = [
        (0x40, "<4s", (b"PE\0\0",)),
        (0x44, "<HHIIIHH", (0x1C2, 2, 0, 0, 0, 0x90, 0x306)),
        (0x58, "<HBB", (0x10B, 2, 0x14)),
        (0x64, "<I", (0,)),
        (0x6C, "<I", (0x1000,)),
        (0x74, "<III", (0, 0x1000, 0x200)),
        (0x80, "<6HI", (0, 0, 3, 0, 0, 0, 0)),
        (0x94, "<IIHH", (0x1000, 0, 10, 0)),
        (0xA0, "<5II", (0, 0, 0, 0, 0, 6)),
        (0xB8, "<12I", (0,) * 12),
        (0xE8, "<8s", (b".text\0\0\0",)),
        (0xF4, "<I", (0x1000,)),
        (0xFC, "<I", (0x1000,)),
        (0x100, "<IIHHI", (0, 0, 0, 0, 0x60000020)),
        (0x110, "<8s", (b".data\0\0\0",)),
        (0x128, "<IIHHI", (0, 0, 0, 0, 0xC0000040)),
    ]

    def test_pe_header_fixed_fields(self):
        for offset, layout, values in self.PE_FIXED:
            with self.subTest(offset=hex(offset)):
                self.assertEqual(struct.unpack_from(layout, self.image, offset), values)
        # The computed ones that follow from the layout of .text.
        text_end = self.symbols["pe_data_start"]
        self.assertEqual(struct.unpack_from("<I", self.image, 0xF0)[0], text_end - 0x1000)
        self.assertEqual(struct.unpack_from("<I", self.image, 0xF8)[0], text_end - 0x1000)

    def test_pe_header_reserves_the_heap(self):
        text_size, data_vsize = self.word(0x5C), self.word(0x60)
        base_of_data, size_of_image = self.word(0x70), self.word(0x90)
        self.assertEqual(self.word(0x68), self.symbols["uefi_image_entry"])
        self.assertEqual(text_size, base_of_data - 0x1000)
        self.assertEqual(base_of_data % 0x1000, 0)
        self.assertEqual(size_of_image, base_of_data + data_vsize)
        self.assertEqual(size_of_image % 0x200, 0)
        heap_end = self.symbols["stack_top"] + 0x10000
        self.assertGreaterEqual(size_of_image, heap_end)
        # .data's file part ends the file; its virtual part covers the rest.
        self.assertEqual(struct.unpack_from("<4I", self.image, 0x110 + 8),
                         (data_vsize, base_of_data, len(self.image) - base_of_data, base_of_data))

    def test_payload_framing(self):
        start, end = self.symbols["payload_start"], self.symbols["payload_end"]
        self.assertEqual(self.image[start:start + 6], b"\xfd7zXZ\x00")
        # Stream footer: flags 00 01 (CRC32 check), then "YZ"; the length word follows.
        self.assertEqual(self.image[end - 8:end - 4], b"\x00\x01YZ")
        self.assertEqual(self.image[start + 6:start + 8], b"\x00\x01")
        self.assertEqual(self.word(end - 4), 100003)

    def test_zeros_from_the_size_word_to_the_data(self):
        end, data = self.symbols["payload_end"], self.word(0x70)
        self.assertEqual(data, (end + 0xFFF) & ~0xFFF)
        self.assertEqual(self.image[end:data], bytes(data - end))
        self.assertEqual(self.image[0x138:0x140], b"\x00\xf0\x20\xe3" * 2)  # the two no-ops stay
        self.assertEqual(self.image[0x140:0x1000], bytes(0x1000 - 0x140))


# Bad paths, each tried through both ways in: (name, how to lay out the case
# in an empty directory, returning the --kernel and --output arguments, what
# the one line says). Every directory holds kernel.bin (64 bytes) and an
# earlier image.bin, which must both stay as they were.
def _link(work, name, to):
    os.symlink(to, os.path.join(work, name))
    return os.path.join(work, name)


def _hard_link(work, name, to):
    os.link(os.path.join(work, to), os.path.join(work, name))
    return os.path.join(work, name)


def _made_dir(work, name):
    os.mkdir(os.path.join(work, name))
    return os.path.join(work, name)


def _fifo(work, name):
    os.mkfifo(os.path.join(work, name))
    return os.path.join(work, name)


def _empty(work, name):
    open(os.path.join(work, name), "wb").close()
    return os.path.join(work, name)


BAD_PATHS = [
    ("missing kernel", lambda w: ("/nonexistent/kernel.bin", f"{w}/image.bin"), "kernel file not found"),
    ("empty kernel", lambda w: (_empty(w, "empty.bin"), f"{w}/image.bin"), "kernel file is empty"),
    ("kernel is a directory", lambda w: (_made_dir(w, "kdir"), f"{w}/image.bin"), "kernel file is a directory"),
    ("kernel is a device", lambda w: ("/dev/zero", f"{w}/image.bin"), "not a regular file"),
    ("output is a directory", lambda w: (f"{w}/kernel.bin", _made_dir(w, "out")), "output is a directory"),
    ("output's ELF is a directory", lambda w: (f"{w}/kernel.bin", _made_dir(w, "x.bin.elf")[:-4]),
     "output is a directory"),
    # A rename would put the image in place of the FIFO (or of a device).
    ("output is a FIFO", lambda w: (f"{w}/kernel.bin", _fifo(w, "fifo.bin")), "output is not a regular file"),
    ("output's ELF is a FIFO", lambda w: (f"{w}/kernel.bin", _fifo(w, "f.bin.elf")[:-4]),
     "output is not a regular file"),
    ("output is the kernel", lambda w: (f"{w}/kernel.bin", f"{w}/kernel.bin"), "is the kernel file"),
    ("output is the kernel by another path", lambda w: (f"{w}/kernel.bin", f"{w}/./sub/../kernel.bin"),
     "is the kernel file"),
    ("output links to the kernel", lambda w: (f"{w}/kernel.bin", _link(w, "link.bin", "kernel.bin")),
     "is the kernel file"),
    ("output is a hard link of the kernel",
     lambda w: (f"{w}/kernel.bin", _hard_link(w, "hard.bin", "kernel.bin")), "is the kernel file"),
    ("output's ELF is the kernel", lambda w: (_hard_link(w, "k.bin.elf", "kernel.bin"), f"{w}/k.bin"),
     "is the kernel file"),
    ("output's directory is a file", lambda w: (f"{w}/kernel.bin", f"{w}/kernel.bin/image.bin"),
     "cannot write"),
    # Made absolute, "new/" would be written as a file named "new".
    ("output ends in a slash", lambda w: (f"{w}/kernel.bin", f"{w}/new/"), "output names a directory"),
]


class Refusals(unittest.TestCase):
    """Bad input gets one clear line and a non-zero exit; it writes nothing,
    leaves nothing behind and keeps an earlier image as it was."""

    TOOLS = {
        "build-image": lambda kernel, output: [os.path.join(TOP, "scripts", "build-image"),
                                               "--kernel", kernel, "--output", output],
        "pack-image": lambda kernel, output: [os.path.join(TOP, "tools", "pack-image"),
                                              "--build-dir", ARGS.target_build,
                                              "--kernel", kernel, "--output", output],
    }

    def case_dir(self, tool, name):
        work = os.path.join(ARGS.work_dir, "refused", tool, name.replace(" ", "-").replace("'", ""))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "sub"))
        with open(os.path.join(work, "kernel.bin"), "wb") as f:
            f.write(KERNEL_BYTES)
        with open(os.path.join(work, "image.bin"), "wb") as f:
            f.write(EARLIER_IMAGE)
        return work

    def test_bad_paths(self):
        for tool, command in self.TOOLS.items():
            for name, lay_out, message in BAD_PATHS:
                with self.subTest(tool=tool, case=name):
                    work = self.case_dir(tool, name)
                    kernel, output = lay_out(work)
                    before = sorted(os.listdir(work))
                    result = run(*command(kernel, output))
                    self.assertNotEqual(result.returncode, 0)
                    lines = result.stderr.strip().splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    # Under the name of the tool that was run, also where pack-image refuses for build-image.
                    self.assertTrue(lines[0].startswith(f"{tool}: "), lines[0])
                    self.assertIn(message, lines[0])
                    self.assertEqual(sorted(os.listdir(work)), before)
                    self.assertEqual(os.listdir(os.path.join(work, "sub")), [])
                    self.assertEqual(contents(os.path.join(work, "kernel.bin")), KERNEL_BYTES)
                    self.assertEqual(contents(os.path.join(work, "image.bin")), EARLIER_IMAGE)

    USAGE = "usage: scripts/build-image [--kernel FILE] --output FILE [--bss-size N]"
    BENCHMARK_USAGE = "usage: scripts/benchmark [--size BYTES]"
    BENCHMARK_BAD_SIZE = "benchmark: --size is not a number of bytes from 0 to 33554432: '{}'"
    # The scripts' command lines: (script, arguments, exit status, standard
    # output, standard error lines). The benchmark's refusals come before it
    # builds or runs anything.
    COMMAND_LINES = [
        ("build-image", ["--help"], 0, USAGE, []),
        ("build-image", ["-h", "--output", "{out}"], 0, USAGE, []),
        ("build-image", ["--frobnicate", "--output", "{out}"], 2, "",
         ["build-image: unknown option: --frobnicate", USAGE]),
        ("build-image", ["--output"], 2, "", ["build-image: --output needs a value", USAGE]),
        ("build-image", ["--kernel", "{out}"], 2, "", ["build-image: --output is required", USAGE]),
        ("benchmark", ["--help"], 0, BENCHMARK_USAGE + "\n  --size BYTES  padding behind the test kernel, "
         "0 to 33554432 (32 MiB),\n                decimal or 0x hexadecimal; 6291456 (6 MiB) by default", []),
        ("benchmark", ["--size", "6MiB"], 2, "", [BENCHMARK_BAD_SIZE.format("6MiB")]),
        ("benchmark", ["--size", "-1"], 2, "", [BENCHMARK_BAD_SIZE.format("-1")]),
        ("benchmark", ["--size", "0x2000001"], 2, "", [BENCHMARK_BAD_SIZE.format("0x2000001")]),
        ("benchmark", ["--size"], 2, "", ["benchmark: --size needs a value", BENCHMARK_USAGE]),
    ]

    def test_command_line(self):
        output = os.path.join(ARGS.work_dir, "refused", "image.bin")
        for script, arguments, status, stdout, stderr in self.COMMAND_LINES:
            with self.subTest(script=script, arguments=arguments):
                result = run(os.path.join(TOP, "scripts", script),
                             *(a.replace("{out}", output) for a in arguments))
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout.strip(), stdout)
                self.assertEqual(result.stderr.strip().splitlines(), stderr)
                self.assertFalse(os.path.exists(output))
                self.assertFalse(os.path.exists(output + ".elf"))

    def test_bad_bss_size(self):
        for value in ("foo", "-1", "0x100000000", ""):
            with self.subTest(value=value):
                work = self.case_dir("bss-size", value or "empty")
                output = os.path.join(work, "new.bin")
                result = run(os.path.join(TOP, "scripts", "build-image"), "--kernel",
                             os.path.join(work, "kernel.bin"), "--output", output, "--bss-size", value)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr.strip().splitlines(),
                                 [f"build-image: --bss-size is not a number from 0 to 0xffffffff: '{value}'"])
                self.assertEqual(sorted(os.listdir(work)), ["image.bin", "kernel.bin", "sub"])

    def test_earlier_image_is_replaced_whole(self):
        work = self.case_dir("replace", "earlier")
        output = os.path.join(work, "image.bin")
        with open(output + ".elf", "wb") as f:
            f.write(EARLIER_IMAGE)
        result = run(*self.TOOLS["pack-image"](os.path.join(work, "kernel.bin"), output))
        self.assertEqual(result.returncode, 0, result.stderr)
        image = contents(output)
        self.assertEqual(len(image), struct.unpack_from("<I", image, 0x2C)[0])
        self.assertEqual(contents(output + ".elf")[:4], b"\x7fELF")
        self.assertEqual(sorted(os.listdir(work)), ["image.bin", "image.bin.elf", "kernel.bin", "sub"])
        self.assertEqual(os.stat(output).st_mode & 0o777, os.stat(os.path.join(work, "kernel.bin")).st_mode & 0o777)


class BuildChecks(unittest.TestCase):
    """An absolute address that nothing fixes up fails the link check, and so
    does a fill after the payload that is not zero."""

    def test_nonzero_fill_after_payload_is_rejected(self):
        work = os.path.join(ARGS.work_dir, "fill")
        os.makedirs(work, exist_ok=True)
        kernel, image_path = os.path.join(work, "kernel.bin"), os.path.join(work, "image.bin")
        with open(kernel, "wb") as f:
            f.write(bytes((i * 13) & 0xFF for i in range(5000)))
        result = run(os.path.join(TOP, "tools", "pack-image"), "--build-dir", ARGS.target_build,
                     "--kernel", kernel, "--output", image_path)
        self.assertEqual(result.returncode, 0, result.stderr)
        image = bytearray(contents(image_path))
        table = symbols(image_path + ".elf")
        start, end = table["payload_start"], table["payload_end"]
        payload = os.path.join(work, "payload.xz")
        with open(payload, "wb") as f:
            f.write(image[start:end - 4])
        # The ELF is the one beside the image.
        check = [os.path.join(TOP, "tools", "check-image"), "--binary", image_path, "--payload", payload]
        result = run(*check)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((result.stdout.splitlines(), result.stderr),
                         ([f"check-image: {image_path}: the linked image of {image_path}.elf, every rule holds"], ""))
        # Filled with no-op words, as a linker fills code, and with one stray byte at the end.
        fill_end = (end + 0xFFF) & ~0xFFF
        self.assertGreater(fill_end - end, 4)
        for name, fill in (("no-ops", b"\x00\xf0\x20\xe3" * ((fill_end - end) // 4)),
                           ("last byte", bytes(fill_end - end - 1) + b"\x01")):
            with self.subTest(fill=name):
                bad = bytearray(image)
                bad[end:fill_end] = fill
                with open(image_path, "wb") as f:
                    f.write(bad)
                result = run(*check)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("the fill after the payload is not zero", result.stderr)

    def test_check_image_inputs_it_cannot_read(self):
        """A wrong path or a file that is not the image gets one line, not a traceback."""
        work = os.path.join(ARGS.work_dir, "unreadable")
        os.makedirs(work, exist_ok=True)
        kernel, image = os.path.join(work, "kernel.bin"), os.path.join(work, "image.bin")
        with open(kernel, "wb") as f:
            f.write(KERNEL_BYTES)
        result = run(os.path.join(TOP, "tools", "pack-image"), "--build-dir", ARGS.target_build,
                     "--kernel", kernel, "--output", image)
        self.assertEqual(result.returncode, 0, result.stderr)
        short = os.path.join(work, "short.bin")
        with open(short, "wb") as f:
            f.write(contents(image)[:0x100])
        elf = image + ".elf"
        cases = [
            ("missing image", elf, os.path.join(work, "none.bin"), [], "No such file or directory"),
            ("image is a directory", elf, work, [], "Is a directory"),
            ("image cut short", elf, short, [], "differs from image_end"),
            ("the ELF given as the image", elf, elf, [], "differs from image_end"),
            ("missing ELF", os.path.join(work, "none.elf"), image, [], "nm failed"),
            ("no ELF beside the image", None, short, [], "no linked ELF beside the image"),
            ("the image given as the ELF", image, image, [], "file format not recognized"),
            ("an ELF of something else", os.path.join(work, "kernel.o"), image, [], "not a linked boot image"),
            ("payload that is not XZ", elf, image, ["--payload", kernel], "not an XZ stream"),
        ]
        run("arm-none-eabi-gcc", "-c", "-x", "c", "-o", os.path.join(work, "kernel.o"), "/dev/null")
        for name, elf_arg, binary, extra, message in cases:
            with self.subTest(case=name):
                result = run(os.path.join(TOP, "tools", "check-image"), *(["--elf", elf_arg] if elf_arg else []),
                             "--binary", binary, *extra)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.strip().splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("check-image: "), lines[0])
                self.assertIn(message, lines[0])

    def test_pointer_word_in_code_is_rejected(self):
        work = os.path.join(ARGS.work_dir, "checks")
        os.makedirs(work, exist_ok=True)
        bad = os.path.join(work, "pointer_word.S")
        with open(bad, "w") as f:
            # A kept section, so that the link cannot drop it.
            f.write('\t.section .text.startup_path, "ax"\n\t.word jump_to_kernel\n')
        obj = os.path.join(work, "pointer_word.o")
        self.assertEqual(run("arm-none-eabi-gcc", "-c", "-o", obj, bad).returncode, 0)
        link = open(os.path.join(ARGS.target_build, "image-link.txt")).read()
        fake_build = os.path.join(work, "build")
        os.makedirs(fake_build, exist_ok=True)
        with open(os.path.join(fake_build, "image-link.txt"), "w") as f:
            f.write(link.replace("objects=", f"objects={obj};", 1))
        kernel = os.path.join(work, "kernel.bin")
        with open(kernel, "wb") as f:
            f.write(b"\0" * 64)
        output = os.path.join(work, "image.bin")
        with open(output, "wb") as f:
            f.write(EARLIER_IMAGE)
        before = sorted(os.listdir(work))
        result = run(os.path.join(TOP, "tools", "pack-image"), "--build-dir", fake_build,
                     "--kernel", kernel, "--output", output)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stderr.splitlines()[0], "pack-image: check-image failed:")
        self.assertIn("R_ARM_ABS32 against jump_to_kernel", result.stderr)
        # A failed pack keeps the earlier image and leaves nothing beside it.
        self.assertEqual(contents(output), EARLIER_IMAGE)
        self.assertEqual(sorted(os.listdir(work)), before)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--target-build", required=True)
    parser.add_argument("--work-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work_dir, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
