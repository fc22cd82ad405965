#!/usr/bin/env python3
"""build/bootimage entered through its EFI hand-over entry under 32-bit OVMF
by a loader of our own (handover_loader/): the loader carries the image,
loads its 32-bit part, prepares the block with the header copy, its own
command line and loader type, and calls handover_entry. The boot manager
starts the loader from an ESP, and QEMU's -kernel starts it with load options
of its own; either way the kernel proper must see the loader's block as the
loader made it, with the stub's placement and memory map, and nothing the PE
entry would have set.

efi_handover_boot_test.py --qemu Q --image I --kernel K --ovmf-code C
    --ovmf-vars V --loader L --command-line TEXT --loader-type N"""
import argparse
import os
import shutil
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import boot_image  # noqa: E402
import efi_boot_test  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from qemu_session import Qemu  # noqa: E402

MIB = 1 << 20
PAGE = 4096
PE_LOADER_TYPE = 0x21

ARGS = argparse.Namespace()
IMAGE = None
PLACEMENT_SIZE = None


def boot(*boot_source):
    """Boots to the kernel proper's end; returns its report and the console text."""
    with tempfile.TemporaryDirectory(prefix="efi-handover-") as workdir:
        arguments = ovmf.arguments(ARGS.ovmf_code, ARGS.ovmf_vars, workdir, *boot_source)
        with Qemu(ARGS.qemu, arguments) as q:
            status = q.wait_exit(60)
            serial = ovmf.console(q.serial())
    report = kp_report.passing_report(status, serial)
    return report, serial


def header(fmt, at):
    return struct.unpack_from("<" + fmt, IMAGE.data, at)[0]


class HandOverFromEsp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory(prefix="efi-handover-esp-") as esp:
            os.makedirs(os.path.join(esp, "EFI", "BOOT"))
            shutil.copy(ARGS.loader, os.path.join(esp, "EFI", "BOOT", "BOOTIA32.EFI"))
            cls.report, cls.serial = boot("-drive", "format=raw,file=fat:rw:" + esp)

    def test_boot_manager_started_our_loader(self):
        self.assertIn('BdsDxe: starting Boot0001 "UEFI QEMU HARDDISK', self.serial)
        self.assertNotIn("HL ", self.serial, "the loader gave up")

    def test_the_loaders_block_reaches_the_kernel_as_the_loader_made_it(self):
        r = self.report
        self.assertEqual(r["cmdline"], ARGS.command_line)
        self.assertEqual(r.number("loader_type"), ARGS.loader_type)
        self.assertEqual(r.number("command_line_address_high"), 0)
        self.assertEqual(r.number("header_magic"), header("I", 0x202), "the header copy stays")
        self.assertEqual(r.number("protocol_version"), header("H", 0x206))
        self.assertEqual(r.number("esi") % PAGE, 0, "the loader's own page")

    def test_nothing_of_the_pe_entry_is_set(self):
        r = self.report
        self.assertNotEqual(r.number("loader_type"), PE_LOADER_TYPE)
        self.assertEqual(r.number("root_readonly"), header("H", 0x1F2))
        self.assertEqual(r.number("video_mode"), header("H", 0x1FA))
        self.assertEqual(r.number("initrd_max_address"), header("I", 0x22C))
        self.assertEqual((r.number("initrd_address"), r.number("initrd_size")), (0, 0))
        self.assertNotIn("EFI stub:", self.serial)

    def test_kernel_entered_at_its_randomised_placement(self):
        r = self.report
        self.assertEqual(r["relocations"], "ok")
        output = r.number("entry") - IMAGE.entry_offset
        self.assertEqual(output % (16 * MIB), 0, hex(output))
        self.assertTrue(16 * MIB <= output and output + PLACEMENT_SIZE <= 512 * MIB, hex(output))
        self.assertEqual(r.number("load_flags") & 0x02, 0x02, "randomised placement attempted")
        descriptors = efi_boot_test.efi_map(r)
        self.assertEqual(efi_boot_test.covered(descriptors, efi_boot_test.EFI_LOADER_CODE, output,
                                               output + PLACEMENT_SIZE), PLACEMENT_SIZE, "the placement is loader code")

    def test_memory_map_is_handed_over_and_converted_into_the_e820_table(self):
        r = self.report
        self.assertEqual(r["efi.loader_signature"], "EL32")
        self.assertNotEqual(r.number("efi.system_table"), 0)
        self.assertEqual(efi_boot_test.e820_table(r), efi_boot_test.e820_of(efi_boot_test.efi_map(r)))


class HandOverWithLoadOptions(unittest.TestCase):
    def test_the_loaders_load_options_do_not_replace_its_command_line(self):
        r, serial = boot("-kernel", ARGS.loader, "-append", "from=load-options nokaslr")
        self.assertEqual(r["cmdline"], ARGS.command_line)
        self.assertEqual(r.number("loader_type"), ARGS.loader_type)
        self.assertEqual(r.number("load_flags") & 0x02, 0x02, "nokaslr of the load options was not seen")
        self.assertEqual(r["efi.loader_signature"], "EL32")
        self.assertNotIn("EFI stub:", serial)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "ovmf-code", "ovmf-vars", "loader", "command-line"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--loader-type", required=True, type=lambda text: int(text, 0))
    _, tests = parser.parse_known_args(namespace=ARGS)
    ovmf.require_firmware(ARGS.ovmf_code, ARGS.ovmf_vars)
    IMAGE = boot_image.BootImage(ARGS.image, ARGS.kernel)
    PLACEMENT_SIZE = efi_boot_test.placement_size(IMAGE, ARGS.kernel)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
