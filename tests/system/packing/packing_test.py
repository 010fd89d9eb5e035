#!/usr/bin/env python3
"""Packing: the file layout a boot loader and firmware read, the build checks,
and the refusals of bad input.

    packing_test.py --target-build DIR --work-dir DIR [unittest args]
"""
import argparse
import os
import struct
import subprocess
import sys
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
ARGS = None


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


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


class Refusals(unittest.TestCase):
    """Bad input gets a message and a non-zero exit, and writes nothing."""

    def refused(self, *args, status=None):
        output = os.path.join(ARGS.work_dir, "refused", "image.bin")
        os.makedirs(os.path.dirname(output), exist_ok=True)
        for leftover in (output, output + ".elf"):
            if os.path.exists(leftover):
                os.remove(leftover)
        result = run(os.path.join(TOP, "scripts", "build-image"), *args, "--output", output)
        self.assertNotEqual(result.returncode, 0)
        if status is not None:
            self.assertEqual(result.returncode, status)
        self.assertIn("build-image:", result.stderr)
        self.assertFalse(os.path.exists(output))
        self.assertFalse(os.path.exists(output + ".elf"))
        return result.stderr

    def test_missing_kernel(self):
        self.assertIn("not found", self.refused("--kernel", "/nonexistent/kernel.bin"))

    def test_empty_kernel(self):
        empty = os.path.join(ARGS.work_dir, "empty.bin")
        open(empty, "wb").close()
        self.assertIn("empty", self.refused("--kernel", empty))

    def test_unknown_option(self):
        self.assertIn("unknown option", self.refused("--frobnicate", status=2))


class BuildChecks(unittest.TestCase):
    """An absolute address that nothing fixes up fails the link check."""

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
        result = run(os.path.join(TOP, "tools", "pack-image"), "--build-dir", fake_build,
                     "--kernel", kernel, "--output", output)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("R_ARM_ABS32 against jump_to_kernel", result.stderr)
        self.assertFalse(os.path.exists(output))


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
