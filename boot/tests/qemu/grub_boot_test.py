#!/usr/bin/env python3
"""build/bootimage loaded by GRUB for BIOS with its `linux` command, which
builds its own block and enters the 32-bit entry, under QEMU with SeaBIOS.
The kernel proper's report is checked against what GRUB and the firmware say
by themselves: GRUB's memory map (lsmmap) and the ACPI root pointer found in
a dump of guest memory taken while GRUB waits in its menu.

grub_boot_test.py --qemu Q --image I --kernel K --grub-mkrescue G"""
import argparse
import os
import re
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import boot_image  # noqa: E402
import grub_iso  # noqa: E402
import kp_report  # noqa: E402
from qemu_session import Qemu  # noqa: E402

SERIAL = "earlyprintk=serial,ttyS0,115200"
MIB = 1 << 20
GRUB_MEMORY_TYPES = {"available RAM": 1, "reserved RAM": 2, "ACPI reclaimable RAM": 3,
                     "ACPI non-volatile storage RAM": 4, "faulty RAM (BadRAM)": 5, "persistent RAM": 7}
MAP_LINE = re.compile(r"base_addr = (0x[0-9a-f]+), length = (0x[0-9a-f]+), ([^\r\n]+)")

ARGS = argparse.Namespace()
IMAGE = None


def grub_memory_map(serial):
    end = serial.index("GRUB-MEMORY-MAP-END")
    start = serial.rindex("GRUB-MEMORY-MAP", 0, end)
    return [(int(a, 16), int(n, 16), GRUB_MEMORY_TYPES[t.strip()])
            for a, n, t in MAP_LINE.findall(serial[start:end])]


def rsdp_in_memory(q):
    """Root pointers where the firmware's way of finding one looks: the first
    KiB of the EBDA, then the BIOS area."""
    ebda = struct.unpack("<H", q.read_memory(0x40E, 2))[0] * 16
    found = boot_image.find_rsdp(q.read_memory(ebda, 0x400), ebda) if ebda > 0x400 else []
    return found + boot_image.find_rsdp(q.read_memory(0xE0000, 0x20000), 0xE0000)


def boot(arguments, wait_in_menu=False):
    """Boots through GRUB; returns the report, the serial text and (when it
    waited in the menu) the root pointers found in guest memory."""
    with tempfile.TemporaryDirectory(prefix="grub-boot-") as workdir:
        iso = grub_iso.make_iso(ARGS.grub_mkrescue, ARGS.image, workdir, arguments.split(), wait_in_menu)
        with Qemu(ARGS.qemu, ["-cdrom", iso]) as q:
            rsdp = None
            if wait_in_menu:
                if not q.wait_for(grub_iso.MENU_ENTRY, 60):
                    raise AssertionError("GRUB showed no menu:\n" + q.serial())
                rsdp = rsdp_in_memory(q)
                q.qmp("send-key", keys=[{"type": "qcode", "data": "ret"}])
            status = q.wait_exit(60)
            serial = q.serial()
    report = kp_report.passing_report(status, serial)
    return report, serial, rsdp


def output_of(report):
    return report.number("entry") - IMAGE.entry_offset


class GrubNokaslr(unittest.TestCase):
    ARGUMENTS = SERIAL + " nokaslr keep=1,2,3 tail"

    @classmethod
    def setUpClass(cls):
        cls.report, cls.serial, cls.rsdp = boot(cls.ARGUMENTS, wait_in_menu=True)

    def test_hand_over_state(self):
        r = self.report
        self.assertEqual(r.number("ebx"), 0)
        self.assertEqual(r.number("eflags") & 0x600, 0, "interrupt and direction flags clear")
        self.assertEqual(r.number("cr0") & 0x80000001, 1, "protected mode, paging off")
        self.assertEqual(r.number("cs"), 0x10, "GRUB's flat code segment")
        for segment in ("ds", "es", "fs", "gs", "ss"):
            self.assertEqual(r.number(segment), 0x18, segment)
        self.assertEqual(r["header_magic"], hex(0x53726448), "ESI points at GRUB's block")
        self.assertEqual(r.number("loader_type") >> 4, 0x7, "GRUB's loader type")
        self.assertEqual(r["relocations"], "ok")

    def test_output_is_the_aligned_load_address(self):
        r = self.report
        self.assertEqual(output_of(r), IMAGE.aligned_output(r.number("entry32_address")))
        self.assertEqual(r.number("load_flags") & 0x02, 0)
        self.assertIn("KASLR disabled: 'nokaslr' on cmdline.", self.serial)

    def test_acpi_root_pointer_is_the_one_seabios_placed(self):
        self.assertTrue(self.rsdp, "no RSDP in guest memory")
        self.assertEqual(self.report.number("acpi_rsdp_address"), self.rsdp[0])

    def test_memory_map_and_command_line_are_as_grub_passed_them(self):
        r = self.report
        grub_map = grub_memory_map(self.serial)
        self.assertGreater(len(grub_map), 2)
        self.assertEqual(r.number("e820_count"), len(grub_map))
        reported = [tuple(int(v, 0) for v in r["e820.%03d" % i].split(",")) for i in range(len(grub_map))]
        self.assertEqual(reported, grub_map)
        self.assertEqual(r["cmdline"], "BOOT_IMAGE=/bootimage " + self.ARGUMENTS)


class GrubRandomised(unittest.TestCase):
    def test_output_varies_between_boots_and_is_a_16_mib_slot_in_memory(self):
        outputs = set()
        for _ in range(5):
            report, serial, _ = boot(SERIAL)
            output = output_of(report)
            self.assertEqual(output % (16 * MIB), 0, hex(output))
            self.assertTrue(16 * MIB <= output and output + IMAGE.working_size <= 0xFFE0000, hex(output))
            self.assertEqual(report.number("load_flags") & 0x02, 0x02, "randomised placement attempted")
            self.assertNotIn("KASLR disabled", serial)
            outputs.add(output)
        self.assertGreater(len(outputs), 1, "five boots, one slot: %s" % [hex(o) for o in outputs])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "grub-mkrescue"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    IMAGE = boot_image.BootImage(ARGS.image, ARGS.kernel)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
