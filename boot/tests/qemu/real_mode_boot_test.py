#!/usr/bin/env python3
"""build/bootimage entered at its real-mode entry, under QEMU with SeaBIOS:
by QEMU's own boot-protocol loader (-kernel: setup segment 0x1000, loader
type 0xB0), by GRUB's linux16 (setup segment 0x9000) and by the old loader of
old_loader/ (setup segment 0x3000, a stack elsewhere, no heap, the 0xA33F
command line). The 16-bit stage
probes the machine, switches to protected mode and jumps to the 32-bit
entry; the kernel proper's report shows what arrived. The memory map is held
against GRUB's own listing of the firmware's map (lsmmap). Images that must
not boot (a stage whose signature is missing, one of which the loader
loaded only the first setup sector, a processor below the kernel's level)
are watched on the serial port and in the text screen.

real_mode_boot_test.py --qemu Q --image I --kernel K --setup-elf S --nm N --grub-mkrescue G
                       --old-loader L --first-sector-loader F"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import grub_iso  # noqa: E402
import kp_report  # noqa: E402
from grub_boot_test import grub_memory_map  # noqa: E402
from qemu_session import Qemu  # noqa: E402

SERIAL = "earlyprintk=serial,ttyS0,115200"
QEMU_SETUP_SEGMENT = 0x1000
GRUB_SETUP_SEGMENT = 0x9000
OLD_LOADER_SETUP_SEGMENT = 0x3000
OLD_LOADER_LINE_OFFSET = 0x7000
DEBUG_NOTICE = "early console in setup code\r\n"
ANCIENT_WARNING = "WARNING: Ancient bootloader, some functionality may be limited!\r\n"

ARGS = argparse.Namespace()
SYMBOLS = {}


def setup_symbols():
    out = subprocess.run([ARGS.nm, ARGS.setup_elf], check=True, capture_output=True, text=True).stdout
    return {name: int(value, 16) for value, _, name in (line.split() for line in out.splitlines() if len(line.split()) == 3)}


def finish(q):
    status = q.wait_exit(30)
    serial = q.serial()
    report = kp_report.passing_report(status, serial)
    return report, serial


def boot_qemu_loader(command_line, image=None, *extra):
    with Qemu(ARGS.qemu, ["-kernel", image or ARGS.image, "-append", command_line] + list(extra)) as q:
        return finish(q)


def boot_grub(command_line):
    with tempfile.TemporaryDirectory(prefix="linux16-") as workdir:
        iso = grub_iso.make_iso(ARGS.grub_mkrescue, ARGS.image, workdir, command_line.split(), command="linux16")
        with Qemu(ARGS.qemu, ["-cdrom", iso]) as q:
            return finish(q)


GRUB_ARGUMENTS = SERIAL + " nokaslr two=words"
GRUB_BOOT = []


def grub_boot():
    """The one boot through GRUB's linux16, whose lsmmap listing is the
    firmware's memory map for every test here."""
    if not GRUB_BOOT:
        report, serial = boot_grub(GRUB_ARGUMENTS)
        GRUB_BOOT.append((report, serial, grub_memory_map(serial)))
    return GRUB_BOOT[0]


def e820(report):
    return [tuple(int(v, 0) for v in report["e820.%03d" % i].split(","))
            for i in range(report.number("e820_count"))]


class HandOverChecks:
    """What every boot through the real-mode entry must show."""

    def check_hand_over(self, report, setup_segment, heap_flag=0x80):
        self.assertEqual(report.number("esi"), setup_segment * 16 + SYMBOLS["_ZN4boot17setup_boot_paramsE"],
                         "ESI is the linear address of the stage's own block")
        self.assertEqual(report.number("ebx"), 0)
        self.assertEqual(report.number("eflags") & 0x600, 0, "interrupt and direction flags clear")
        self.assertEqual(report.number("cr0") & 0x80000001, 1, "protected mode, paging off")
        self.assertEqual(report.number("cs"), 0x10)
        for segment in ("ds", "es", "fs", "gs", "ss"):
            self.assertEqual(report.number(segment), 0x18, segment)
        self.assertEqual(report["header_magic"], hex(0x53726448), "the header copied into the block")
        self.assertEqual(report.number("entry32_address"), 0x100000)
        self.assertEqual(report.number("load_flags") & 0x80, heap_flag, "the loader's heap flag, copied")
        self.assertEqual(report["relocations"], "ok")

    def check_probes(self, report, firmware_map):
        self.assertEqual(e820(report), firmware_map, "the E820 map as SeaBIOS gives it")
        above_1m = [size for address, size, kind in firmware_map if address == 0x100000 and kind == 1]
        self.assertEqual(len(above_1m), 1)
        self.assertEqual(report.number("alt_memory_kb") * 1024, above_1m[0], "E801 agrees with E820")
        self.assertEqual(report.number("screen.ext_memory_kb"), min(above_1m[0] // 1024, 0xFC00))
        self.assertEqual(report.number("video_mode"), 0xFFFF, "the normal text mode request, kept")
        self.assertEqual(report.number("screen.video_mode_now"), 3)
        self.assertEqual((report.number("screen.text_cols"), report.number("screen.text_rows")), (80, 25))
        self.assertEqual(report.number("screen.display_type"), 1, "VGA text display")


class RealModeEntry(unittest.TestCase, HandOverChecks):
    @classmethod
    def setUpClass(cls):
        cls.grub, cls.grub_serial, cls.firmware_map = grub_boot()
        cls.qemu_arguments = SERIAL + " debug nokaslr"
        cls.qemu, cls.qemu_serial = boot_qemu_loader(cls.qemu_arguments)

    def test_qemu_loader_hand_over(self):
        self.check_hand_over(self.qemu, QEMU_SETUP_SEGMENT)
        self.assertEqual(self.qemu.number("loader_type"), 0xB0, "QEMU's loader type")
        self.assertEqual(self.qemu["cmdline"], self.qemu_arguments)

    def test_qemu_loader_probes(self):
        self.check_probes(self.qemu, self.firmware_map)

    def test_debug_prints_the_notice_once(self):
        self.assertEqual(self.qemu_serial.count(DEBUG_NOTICE), 1)
        self.assertNotIn(DEBUG_NOTICE, self.grub_serial)

    def test_grub_linux16_hand_over(self):
        self.check_hand_over(self.grub, GRUB_SETUP_SEGMENT)
        self.assertEqual(self.grub.number("loader_type") >> 4, 0x7, "GRUB's loader type")
        self.assertEqual(self.grub["cmdline"], "BOOT_IMAGE=/bootimage " + GRUB_ARGUMENTS)
        self.assertLess(self.grub.number("command_line_address"), 0x100000)

    def test_grub_linux16_probes(self):
        self.check_probes(self.grub, self.firmware_map)

    def test_no_warning_with_the_heap_flag(self):
        self.assertNotIn(ANCIENT_WARNING, self.qemu_serial + self.grub_serial)


class OldLoader(unittest.TestCase, HandOverChecks):
    @classmethod
    def setUpClass(cls):
        cls.arguments = SERIAL + " nokaslr old"
        with Qemu(ARGS.qemu, ["-kernel", ARGS.old_loader, "-initrd", ARGS.image, "-append", cls.arguments]) as q:
            cls.report, cls.serial = finish(q)
        cls.firmware_map = grub_boot()[2]

    def test_hand_over_from_a_stack_outside_the_setup_segment(self):
        self.check_hand_over(self.report, OLD_LOADER_SETUP_SEGMENT, heap_flag=0)
        self.assertEqual(self.report.number("loader_type"), 0xFF)

    def test_command_line_through_the_legacy_word_pair(self):
        self.assertEqual(self.report.number("command_line_address"),
                         OLD_LOADER_SETUP_SEGMENT * 16 + OLD_LOADER_LINE_OFFSET)
        self.assertEqual(self.report["cmdline"], self.arguments)

    def test_ancient_loader_warning_and_the_probes_without_a_heap(self):
        self.assertEqual(self.serial.count(ANCIENT_WARNING), 1)
        self.check_probes(self.report, self.firmware_map)


def screen_text(q):
    cells = q.read_memory(0xB8000, 80 * 25 * 2)
    return bytes(cells[0::2]).decode("latin-1")


class RefusedBoots(unittest.TestCase):
    def wait_for_screen(self, q, text):
        deadline = time.monotonic() + 10
        while text not in screen_text(q) and time.monotonic() < deadline:
            time.sleep(0.1)
        return screen_text(q)

    def check_missing_signature(self, q):
        text = self.wait_for_screen(q, "No setup signature found...")
        serial = q.serial()
        self.assertIsNone(q.wait_exit(0.5), "the stage halts and stays halted")
        self.assertTrue("No setup signature found..." in text, "the screen shows: " + text.rstrip()[:160])
        self.assertNotIn("KP ", serial, "the kernel proper is never reached")
        self.assertEqual(serial.strip(), "", "no serial copy: the console is not set up")

    def test_missing_signature_stops_with_its_message_on_the_screen(self):
        with open(ARGS.image, "rb") as f:
            image = bytearray(f.read())
        at = SYMBOLS["setup_signature"]
        image[at:at + 4] = b"\0\0\0\0"
        with tempfile.TemporaryDirectory(prefix="unsigned-") as workdir:
            path = os.path.join(workdir, "bootimage")
            with open(path, "wb") as f:
                f.write(image)
            with Qemu(ARGS.qemu, ["-kernel", path, "-append", SERIAL]) as q:
                self.check_missing_signature(q)

    def test_only_the_first_setup_sector_loaded_stops_with_the_message_from_that_sector(self):
        """The loader fills the setup segment past the first setup sector
        with halt instructions: the message must come from that sector alone,
        and the zero-initialised area is never cleared."""
        with Qemu(ARGS.qemu, ["-kernel", ARGS.first_sector_loader, "-initrd", ARGS.image, "-append", SERIAL]) as q:
            self.check_missing_signature(q)
            start, end = SYMBOLS["setup_zero_start"], SYMBOLS["setup_memory_end"]
            zero_area = q.read_memory(OLD_LOADER_SETUP_SEGMENT * 16 + start, end - start)
        self.assertEqual(zero_area, b"\xF4" * (end - start), "the stage stopped before clearing its memory")

    def test_processor_below_the_kernels_level_is_refused(self):
        with Qemu(ARGS.qemu, ["-cpu", "486", "-kernel", ARGS.image, "-append", SERIAL]) as q:
            refused = q.wait_for("Unable to boot - please use a kernel appropriate for your CPU.\r\n", 10)
            serial = q.serial()
            self.assertIsNone(q.wait_exit(0.5), "the stage halts and stays halted")
        self.assertTrue(refused, serial)
        self.assertIn("This kernel requires an i586 CPU, but only detected an i486 CPU.\r\n", serial)
        self.assertNotIn("KP ", serial)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "setup-elf", "nm", "grub-mkrescue", "old-loader", "first-sector-loader"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    SYMBOLS.update(setup_symbols())
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
