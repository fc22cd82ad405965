#!/usr/bin/env python3
"""build/bootimage started as a PE32 application by 32-bit OVMF (q35 with
SMM, Secure-Boot-capable build, a fresh variable store each run): through
QEMU's -kernel, which hands the -append text over as load options, and by the
boot manager from an ESP as EFI/BOOT/BOOTIA32.EFI. The kernel proper's report
is checked against the image's own sizes, against the firmware's final memory
map (which it lists) converted here into an e820 table, and against the
command line given.

efi_boot_test.py --qemu Q --image I --kernel K --ovmf-code C --ovmf-vars V"""
import argparse
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import boot_image  # noqa: E402
import firmware_tables  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from qemu_session import Qemu  # noqa: E402

MIB = 1 << 20
PAGE = 4096
# UEFI memory type -> e820 type; types above 14 have none.
E820_OF_EFI = [2, 1, 1, 1, 1, 2, 2, 1, 5, 3, 4, 2, 2, 2, 7]
EFI_CONVENTIONAL, EFI_LOADER_CODE, EFI_LOADER_DATA = 7, 1, 2

ARGS = argparse.Namespace()
IMAGE = None
PLACEMENT_SIZE = None


def placement_size(image, kernel_path):
    """The larger of the decoded payload and the kernel's memory size, in
    8 KiB steps, read from the kernel's program headers."""
    with open(kernel_path, "rb") as f:
        elf = f.read()
    phoff, = struct.unpack_from("<I", elf, 0x1C)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x2A)
    end = 0
    for i in range(phnum):
        p_type, _, _, p_paddr, _, p_memsz = struct.unpack_from("<6I", elf, phoff + i * phentsize)
        if p_type == 1:
            end = max(end, p_paddr + p_memsz)
    size = max(image.unpacked_length, end - boot_image.PHYSICAL_START)
    return (size + 0x1FFF) & ~0x1FFF


def firmware(workdir, *boot_source):
    return ovmf.arguments(ARGS.ovmf_code, ARGS.ovmf_vars, workdir, *boot_source)


def boot(*boot_source, image=None):
    """Boots to the kernel proper's end; returns its report and the console text."""
    with tempfile.TemporaryDirectory(prefix="efi-boot-") as workdir:
        if not boot_source:
            boot_source = ("-kernel", image or ARGS.image)
        with Qemu(ARGS.qemu, firmware(workdir, *boot_source)) as q:
            status = q.wait_exit(60)
            serial = ovmf.console(q.serial())
    report = kp_report.passing_report(status, serial)
    return report, serial


def boot_with(cmdline):
    return boot("-kernel", ARGS.image, "-append", cmdline)


def efi_map(report):
    """The final firmware map the kernel proper listed: (type, start, pages)."""
    entries = []
    while "efi.map.%03d" % len(entries) in report:
        kind, start, pages, _ = report["efi.map.%03d" % len(entries)].split(",")
        entries.append((int(kind), int(start, 0), int(pages, 0)))
    return entries


def e820_of(descriptors):
    """The conversion as the kernel proper expects it: map order, merging
    only into the entry written last."""
    table = []
    for kind, start, pages in descriptors:
        if kind >= len(E820_OF_EFI):
            continue
        e820 = E820_OF_EFI[kind]
        if table and table[-1][2] == e820 and table[-1][0] + table[-1][1] == start:
            table[-1] = (table[-1][0], table[-1][1] + pages * PAGE, e820)
        else:
            table.append((start, pages * PAGE, e820))
    return table


def e820_table(report):
    return [tuple(int(v, 0) for v in report["e820.%03d" % i].split(","))
            for i in range(report.number("e820_count"))]


def output_of(report):
    return report.number("entry") - IMAGE.entry_offset


def covered(descriptors, kind, lo, hi):
    """Bytes of [lo, hi) that descriptors of that type cover."""
    return sum(max(0, min(start + pages * PAGE, hi) - max(start, lo))
               for k, start, pages in descriptors if k == kind)


def slot_is_free(descriptors, slot, output):
    """Every byte of the slot lies in conventional memory, or in the kernel's
    own placement."""
    end = slot + PLACEMENT_SIZE
    covered = 0
    for kind, start, pages in descriptors:
        lo, hi = max(start, slot), min(start + pages * PAGE, end)
        if lo >= hi:
            continue
        if kind == EFI_CONVENTIONAL or (kind == EFI_LOADER_CODE and output <= lo and hi <= output + PLACEMENT_SIZE):
            covered += hi - lo
        else:
            return False
    return covered == PLACEMENT_SIZE


class PeEntryFromLoadOptions(unittest.TestCase):
    CMDLINE = 'console=ttyS0 keep=1,2,3 "quoted words" tail'

    @classmethod
    def setUpClass(cls):
        cls.report, cls.serial = boot_with(cls.CMDLINE)

    def test_kernel_entered_at_its_randomised_placement(self):
        r = self.report
        self.assertEqual(r["relocations"], "ok")
        output = output_of(r)
        self.assertEqual(output % (16 * MIB), 0, hex(output))
        self.assertTrue(16 * MIB <= output and output + PLACEMENT_SIZE <= 512 * MIB, hex(output))
        self.assertEqual(r.number("load_flags"), 0x02, "randomised placement attempted, nothing else")
        self.assertEqual(r.number("esi") % PAGE, 0, "the block is a page of its own")
        self.assertLess(r.number("esi"), 1 << 32)

    def test_block_is_built_from_nothing(self):
        r = self.report
        self.assertEqual(r.number("loader_type"), 0x21)
        self.assertEqual(r.number("root_readonly"), 1)
        self.assertEqual(r.number("video_mode"), 0xFFFF)
        self.assertEqual(r.number("initrd_max_address"), 0x7FFFFFFF)
        for field in ("header_magic", "protocol_version", "entry32_address", "load_alignment", "initrd_address",
                      "initrd_size", "setup_data_head", "command_line_address_high", "dirty_marker"):
            self.assertEqual(r.number(field), 0, field)
        self.assertEqual(r["cmdline"], self.CMDLINE)
        self.assertEqual(r.number("secure_boot_state"), 2, "a fresh variable store: setup mode, Secure Boot off")

    def test_memory_map_is_handed_over_and_converted_into_the_e820_table(self):
        r = self.report
        self.assertEqual(r["efi.loader_signature"], "EL32")
        self.assertNotEqual(r.number("efi.system_table"), 0)
        self.assertGreaterEqual(r.number("efi.descriptor_size"), 40)
        self.assertEqual(r.number("efi.memory_map_size") % r.number("efi.descriptor_size"), 0)
        descriptors = efi_map(r)
        self.assertEqual(len(descriptors), r.number("efi.memory_map_size") // r.number("efi.descriptor_size"))
        self.assertEqual(e820_table(r), e820_of(descriptors))
        self.assertEqual(r.number("alt_memory_kb"), 0x8000)
        output = output_of(r)
        self.assertEqual(covered(descriptors, EFI_LOADER_CODE, output, output + PLACEMENT_SIZE), PLACEMENT_SIZE,
                         "the placement is loader code")

    def test_console_shows_no_stub_message(self):
        self.assertNotIn("EFI stub:", self.serial)

    def test_without_tpm_or_rng_the_stub_installs_no_log_or_seed_table(self):
        guids = [guid for guid, _ in firmware_tables.config_tables(self.report)]
        self.assertEqual(len(guids), self.report.number("efi.config_table_count"))
        for absent in (firmware_tables.TPM_EVENT_LOG_TABLE_GUID, firmware_tables.RANDOM_SEED_TABLE_GUID,
                       firmware_tables.INITRD_TABLE_GUID):
            self.assertNotIn(absent, guids)


class Placement(unittest.TestCase):
    def test_nokaslr_takes_the_first_fitting_slot_and_sets_no_flag(self):
        r, serial = boot_with("nokaslr")
        output = output_of(r)
        self.assertEqual(r.number("load_flags") & 0x02, 0)
        descriptors = efi_map(r)
        self.assertTrue(slot_is_free(descriptors, output, output), hex(output))
        for slot in range(16 * MIB, output, 16 * MIB):
            self.assertFalse(slot_is_free(descriptors, slot, output), "slot %#x was free" % slot)
        self.assertNotIn("EFI stub:", serial)

    def test_a_memory_option_turns_randomisation_off_with_its_message(self):
        r, serial = boot_with("console=ttyS0 mem=200M")
        self.assertIn("EFI stub: mem= detected on the kernel command line - disabling physical KASLR\r\n", serial)
        self.assertEqual(r.number("load_flags") & 0x02, 0x02)
        output = output_of(r)
        descriptors = efi_map(r)
        for slot in range(16 * MIB, output, 16 * MIB):
            self.assertFalse(slot_is_free(descriptors, slot, output), "slot %#x was free" % slot)

    def test_output_varies_between_boots(self):
        outputs = set()
        for _ in range(4):
            r, _ = boot_with("console=ttyS0")
            outputs.add(output_of(r))
        self.assertGreater(len(outputs), 1, "four boots, one slot: %s" % [hex(o) for o in outputs])


class InitialRamDisk(unittest.TestCase):
    def test_the_firmwares_ram_disk_reaches_the_block(self):
        size = 300 * 1024 + 123
        with tempfile.TemporaryDirectory(prefix="efi-initrd-") as workdir:
            path = os.path.join(workdir, "initrd")
            with open(path, "wb") as f:
                f.write(os.urandom(size))
            r, serial = boot("-kernel", ARGS.image, "-append", "console=ttyS0", "-initrd", path)
        address = r.number("initrd_address")
        self.assertEqual(r.number("initrd_size"), size)
        self.assertEqual((r.number("initrd_address_high"), r.number("initrd_size_high")), (0, 0))
        self.assertEqual(address % PAGE, 0)
        self.assertEqual(covered(efi_map(r), EFI_LOADER_DATA, address, address + size), size,
                         "the RAM disk lies in loader data")
        self.assertIn("EFI stub: Loaded initrd from ORVIK_EFI_INITRD_MEDIA_GUID device path\r\n", serial,
                      "it came through LOAD_FILE2")
        self.assertNotIn("Measured initrd", serial, "no TPM, no measurement")


class BootManagerFromEsp(unittest.TestCase):
    def test_boot_manager_starts_the_image_from_the_esp(self):
        with tempfile.TemporaryDirectory(prefix="efi-esp-") as esp:
            os.makedirs(os.path.join(esp, "EFI", "BOOT"))
            shutil.copy(ARGS.image, os.path.join(esp, "EFI", "BOOT", "BOOTIA32.EFI"))
            r, serial = boot("-drive", "format=raw,file=fat:rw:" + esp)
        self.assertIn('BdsDxe: starting Boot0001 "UEFI QEMU HARDDISK', serial)
        self.assertEqual(r.number("loader_type"), 0x21)
        self.assertEqual(r["cmdline"], "", "the boot manager's options carry no command line")
        self.assertEqual(r["efi.loader_signature"], "EL32")
        self.assertEqual(e820_table(r), e820_of(efi_map(r)))


class DamagedPayload(unittest.TestCase):
    def test_a_decoder_failure_exits_to_the_firmware_after_its_messages(self):
        with open(ARGS.image, "rb") as f:
            data = bytearray(f.read())
        middle = IMAGE.part_offset + IMAGE.payload_offset + IMAGE.payload_length // 2
        for i in range(16):
            data[middle + i] ^= 0xA5
        with tempfile.TemporaryDirectory(prefix="efi-damaged-") as workdir:
            damaged = os.path.join(workdir, "bootimage")
            with open(damaged, "wb") as f:
                f.write(data)
            with Qemu(ARGS.qemu, firmware(workdir, "-kernel", damaged)) as q:
                failed = q.wait_for("efi_stub_entry() failed!", 60)
                # Exit gives control back: the boot manager goes on to its next option.
                returned = q.wait_for("UEFI Interactive Shell", 30)
                serial = ovmf.console(q.serial())
        self.assertTrue(failed, serial)
        self.assertTrue(returned, serial)
        self.assertLess(serial.index("efi_stub_entry() failed!"), serial.index("UEFI Interactive Shell"))
        messages = re.findall(r"EFI stub: [^\r\n]*", serial)
        self.assertEqual(len(messages), 3, messages)
        self.assertTrue(messages[0].startswith("EFI stub: WARNING: Decompression failed: "), messages)
        self.assertEqual(messages[1:], ["EFI stub: ERROR: Failed to decompress kernel",
                                        "EFI stub: ERROR: efi_stub_entry() failed!"])
        self.assertNotIn("KP ", serial)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "ovmf-code", "ovmf-vars"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    ovmf.require_firmware(ARGS.ovmf_code, ARGS.ovmf_vars)
    IMAGE = boot_image.BootImage(ARGS.image, ARGS.kernel)
    PLACEMENT_SIZE = placement_size(IMAGE, ARGS.kernel)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
