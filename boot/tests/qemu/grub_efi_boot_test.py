#!/usr/bin/env python3
"""build/bootimage loaded by GRUB for 32-bit EFI (grub-mkrescue with the
i386-efi platform folder) under 32-bit OVMF, booted from a DVD by the boot
manager. GRUB's `linux` command builds its own block, leaves boot services
with the "EL32" hand-off (system table and memory map) filled in, and enters
the 32-bit entry: the decompressor runs, not the EFI stub.

grub_efi_boot_test.py --qemu Q --image I --kernel K --ovmf-code C
    --ovmf-vars V --grub-mkrescue G --platform DIR"""
import argparse
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import boot_image  # noqa: E402
import firmware_tables  # noqa: E402
import grub_iso  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402

ARGUMENTS = "earlyprintk=serial,ttyS0,115200 nokaslr from=grub-efi"
ACPI_20_TABLE_GUID = "8868e871-e4f1-11d3-bc22-0080c73c8881"

ARGS = argparse.Namespace()
IMAGE = None


class GrubForEfi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory(prefix="grub-efi-") as workdir:
            iso = grub_iso.make_iso(ARGS.grub_mkrescue, ARGS.image, workdir, ARGUMENTS.split(), platform=ARGS.platform)
            (status, cls.serial), = ovmf.boot_side_by_side(ARGS.qemu, ARGS.ovmf_code, ARGS.ovmf_vars,
                                                            [ovmf.Run(["-cdrom", iso])])
        cls.report = kp_report.passing_report(status, cls.serial)

    def test_the_boot_manager_started_grub_from_the_dvd(self):
        self.assertIn('BdsDxe: starting Boot0001 "UEFI QEMU DVD-ROM', self.serial)
        self.assertIn("GRUB-MEMORY-MAP-END", self.serial)

    def test_grub_entered_the_32_bit_entry(self):
        r = self.report
        self.assertNotIn("EFI stub:", self.serial)
        self.assertIn("KASLR disabled: 'nokaslr' on cmdline.", self.serial, "the decompressor's console")
        self.assertEqual(r.number("cs"), 0x10, "GRUB's flat code segment")
        for segment in ("ds", "es", "fs", "gs", "ss"):
            self.assertEqual(r.number(segment), 0x18, segment)
        output = r.number("entry") - IMAGE.entry_offset
        self.assertEqual(output, IMAGE.aligned_output(r.number("entry32_address"), r.number("load_alignment")))
        self.assertEqual(r["relocations"], "ok")

    def test_the_block_is_grubs_own(self):
        r = self.report
        self.assertEqual(r.number("header_magic"), 0x53726448)
        self.assertEqual(r.number("loader_type") >> 4, 0x7, "GRUB's loader type")
        self.assertEqual(r["cmdline"], "BOOT_IMAGE=/bootimage " + ARGUMENTS)
        self.assertGreater(r.number("e820_count"), 2)

    def test_the_el32_hand_off_names_the_firmwares_tables_and_memory_map(self):
        r = self.report
        self.assertEqual(r["efi.loader_signature"], "EL32")
        self.assertEqual(r.number("efi.memory_map_size") % r.number("efi.descriptor_size"), 0)
        self.assertEqual(len([k for k, _ in r.lines if k.startswith("efi.map.")]),
                         r.number("efi.memory_map_size") // r.number("efi.descriptor_size"))
        tables = dict(firmware_tables.config_tables(r))
        self.assertGreater(len(tables), 0, "a system table with its configuration tables")
        self.assertEqual(r.number("acpi_rsdp_address"), tables[ACPI_20_TABLE_GUID],
                         "the decompressor found the root pointer through the system table")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "ovmf-code", "ovmf-vars", "grub-mkrescue", "platform"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    ovmf.require_firmware(ARGS.ovmf_code, ARGS.ovmf_vars)
    IMAGE = boot_image.BootImage(ARGS.image, ARGS.kernel)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
