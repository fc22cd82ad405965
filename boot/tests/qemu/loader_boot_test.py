#!/usr/bin/env python3
"""build/bootimage entered at its 32-bit entry by the test loader (loader/),
which QEMU starts as a multiboot kernel with the image and a scenario as its
modules: blocks and memory that no real loader makes, checked through the
kernel proper's report on COM1, or through the serial text and the processor
state when the image must halt.

loader_boot_test.py --qemu Q --image I --kernel K --loader L"""
import argparse
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import boot_image  # noqa: E402
import kp_report  # noqa: E402
from loader_scenario import (BLOCK, loader_arguments, COMMAND_LINE, COPY_FIRST_SECTOR, COPY_PROTOCOL_HEADER, DAMAGE_PAYLOAD,  # noqa: E402
                             EFI_CONFIG_TABLE, EFI_MEMORY_MAP, EFI_SYSTEM_TABLE, MACHINE_MEMORY_MAP, MIB, SERIAL,
                             SETUP_DATA, Scenario)
from qemu_session import Qemu  # noqa: E402

ACPI_20_GUID = bytes.fromhex("71e86888f1e4d311bc220080c73c8881")
ACPI_10_GUID = bytes.fromhex("302d9deb882dd3119a160090273fc14d")

ARGS = argparse.Namespace()
IMAGE = None


SCENARIOS = tempfile.TemporaryDirectory(prefix="scenarios-")


def start(scenario, *extra, memory_mb=256):
    path = os.path.join(SCENARIOS.name, "scenario-%d.bin" % len(os.listdir(SCENARIOS.name)))
    scenario.write(path)
    return Qemu(ARGS.qemu, loader_arguments(ARGS.loader, ARGS.image, path) + list(extra), memory_mb=memory_mb)


def boot(scenario, *extra):
    """Runs to the kernel proper's end; returns its report."""
    with start(scenario, *extra) as q:
        status = q.wait_exit(60)
        serial = q.serial()
    report = kp_report.passing_report(status, serial)
    return report, serial


def warning(text):
    return "\r\n\r\n%s\r\n\r\n" % text


def halt_message(text):
    return warning(text) + " -- System halted"


def output_of(report):
    return report.number("entry") - IMAGE.entry_offset


class EntryState(unittest.TestCase):
    """The loader enters with DF set and EBX not zero; the image must hand
    over with both put right and its own selectors loaded."""

    @classmethod
    def setUpClass(cls):
        s = Scenario(cmdline=SERIAL + " nokaslr  keep=\"two words\"")
        cls.report, cls.serial = boot(s.field(0x1E0, "I", 0x3FC00))

    def test_registers_and_mode_at_the_kernel_proper(self):
        r = self.report
        self.assertEqual(r.number("esi"), BLOCK)
        self.assertEqual(r.number("ebx"), 0)
        self.assertEqual(r.number("eflags") & 0x600, 0, "interrupt and direction flags clear")
        self.assertEqual(r.number("cr0") & 0x80000001, 1, "protected mode, paging off")
        for segment in ("ds", "es", "fs", "gs", "ss"):
            self.assertEqual(r.number(segment), 0x18, segment)
        self.assertEqual(r["relocations"], "ok")

    def test_block_comes_through_with_the_decompressor_updates_only(self):
        r = self.report
        self.assertEqual(r["cmdline"], SERIAL + " nokaslr  keep=\"two words\"")
        self.assertEqual(r.number("command_line_address"), COMMAND_LINE)
        self.assertEqual(r.number("load_flags") & 0x02, 0, "no randomised placement attempted")
        self.assertEqual(r.number("loader_type"), 0xFF)
        self.assertEqual(r.number("working_size"), IMAGE.working_size)
        self.assertNotEqual(r.number("acpi_rsdp_address"), 0, "SeaBIOS has an RSDP")
        # Before the move the head's one stack slot is scratch, which keeps
        # the return address of its call; its neighbours stay as they were.
        self.assertEqual(r.number("alt_memory_kb"), 0x3FC00)
        self.assertGreater(r.number("e820_count"), 2)
        self.assertIn(r.number("scratch") - 0x100000, range(1, IMAGE.payload_offset))
        self.assertIn("KASLR disabled: 'nokaslr' on cmdline.", self.serial)


class OutputAddress(unittest.TestCase):
    def test_load_address_rounds_up_to_the_alignment_with_a_16_mib_floor(self):
        cases = [  # load address, load_alignment, expected output
            (0x100000, None, 0x1000000),
            (0x1000000, None, 0x1000000),
            (0x1000001, None, 0x2000000),
            (0x2345000, 0x400000, 0x2400000),
            (0x100000, 0, 0x1000000),
        ]
        return_offsets = set()
        for load, alignment, expected in cases:
            with self.subTest(load=hex(load), alignment=alignment):
                s = Scenario(load=load, cmdline=SERIAL + " nokaslr")
                if alignment is not None:
                    s.field(0x230, "I", alignment)
                report, _ = boot(s)
                self.assertEqual(output_of(report), expected)
                self.assertEqual(output_of(report), IMAGE.aligned_output(load, alignment))
                return_offsets.add(report.number("scratch") - load)
        self.assertEqual(len(return_offsets), 1, "scratch holds the head's return address wherever it runs")

    def test_random_output_depends_on_the_block_and_is_a_usable_16_mib_slot(self):
        outputs = {}
        for seed in list(range(8)) + [3]:
            s = Scenario().field(0x058, "Q", seed * 0x9E3779B97F4A7C15 % (1 << 64))
            report, _ = boot(s, "-icount", "shift=0,align=off,sleep=off")
            output = output_of(report)
            self.assertEqual(report.number("load_flags") & 0x02, 0x02)
            self.assertEqual(output % (16 * MIB), 0, hex(output))
            self.assertTrue(16 * MIB <= output and output + IMAGE.working_size <= 0xFFE0000, hex(output))
            outputs.setdefault(seed, set()).add(output)
        self.assertEqual(len(outputs[3]), 1, "the same block and timing give the same slot")
        self.assertGreater(len(set().union(*outputs.values())), 1, "different blocks give different slots")


class Placement(unittest.TestCase):
    """Usable memory with one slot, at 32 MiB, that setup_data nodes may take
    away; the image itself runs at 16 MiB, outside the map."""
    USABLE = [(0, 0x9FC00, 1), (0x1800000, 0x1800000, 1)]

    def node(self, s, at, kind, data, next_node=0):
        return s.poke(at, struct.pack("<QII", next_node, kind, len(data)) + data)

    def test_setup_data_nodes_and_indirect_ranges_are_kept_clear(self):
        indirect = lambda inner, address: struct.pack("<IIQQ", inner, 0, 0x1000, address)
        cases = [  # nodes (address, type, data), expected output
            ([], 0x2000000),
            ([(0x2000100, 9, b"x" * 32)], 0x1000000),
            ([(SETUP_DATA, 0x80000000, indirect(9, 0x2000800))], 0x1000000),
            ([(SETUP_DATA, 0x80000000, indirect(0x80000000, 0x2000800))], 0x2000000),
            ([(SETUP_DATA, 9, b"y" * 8), (0x2000400, 9, b"z" * 8)], 0x1000000),
        ]
        for nodes, expected in cases:
            with self.subTest(nodes=[(hex(a), hex(t)) for a, t, _ in nodes]):
                s = Scenario(flags=COPY_PROTOCOL_HEADER).memory_map(*self.USABLE)
                for i, (at, kind, data) in enumerate(nodes):
                    self.node(s, at, kind, data, nodes[i + 1][0] if i + 1 < len(nodes) else 0)
                if nodes:
                    s.field(0x250, "Q", nodes[0][0])
                report, serial = boot(s)
                self.assertEqual(output_of(report), expected)
                self.assertEqual(report.number("setup_data_count"), len(nodes))
                self.assertEqual([int(n.split(",")[0], 0) for n in report.all("setup_data")], [a for a, _, _ in nodes])
                if expected == 0x1000000:
                    self.assertIn("Physical KASLR disabled: no suitable memory region!", serial)

    def test_no_fitting_slot_keeps_the_aligned_load_address(self):
        for load in (0x100000, 0x1000001):
            with self.subTest(load=hex(load)):
                s = Scenario(load=load, flags=COPY_PROTOCOL_HEADER).memory_map((0, 0x9FC00, 1),
                                                                               (0x100000, 0xF00000, 1))
                report, serial = boot(s)
                self.assertEqual(output_of(report), IMAGE.aligned_output(load))
                self.assertEqual(report.number("load_flags") & 0x02, 0x02, "placement was attempted")
                self.assertIn(warning("Physical KASLR disabled: no suitable memory region!"), serial)


class EfiHandoff(unittest.TestCase):
    """A loader's "EL32" record: the EFI memory map rules the placement and
    the configuration table gives the ACPI root pointer."""

    def efi(self, s, system_table):
        s.field(0x1C0, "4sIIIII", b"EL32", system_table, 48, 1, EFI_MEMORY_MAP, 3 * 48)
        descriptors = [  # type, start, pages, attribute
            (7, 0x100000, 0xF00, 0xF), (2, 0x1000000, 0x2000, 0xF), (7, 0x3000000, 0x1000, 0xF)]
        s.poke(EFI_MEMORY_MAP, b"".join(struct.pack("<IIQQQQ8x", t, 0, a, 0, p, f) for t, a, p, f in descriptors))
        return s

    def test_efi_memory_map_and_configuration_table_are_used(self):
        s = self.efi(Scenario(), EFI_SYSTEM_TABLE)
        s.poke(EFI_SYSTEM_TABLE + 0x40, struct.pack("<II", 2, EFI_CONFIG_TABLE))
        s.poke(EFI_CONFIG_TABLE, ACPI_10_GUID + struct.pack("<I", 0x7E00000) +
               ACPI_20_GUID + struct.pack("<I", 0x7E5D000))
        report, _ = boot(s)
        self.assertEqual(output_of(report), 0x3000000, "the only conventional memory at or above 16 MiB")
        self.assertEqual(report.number("acpi_rsdp_address"), 0x7E5D000, "ACPI 2.0 wins over ACPI 1.0")
        self.assertEqual(report["efi.loader_signature"], "EL32")

    def test_without_a_system_table_the_image_halts(self):
        with start(self.efi(Scenario(), 0)) as q:
            message = halt_message("EFI support advertised, but unable to locate system table.")
            self.assertTrue(q.wait_for(message), q.serial())
            self.assertTrue(q.halted())
            self.assertNotIn("KP ", q.serial())


class DirtyBlock(unittest.TestCase):
    """A block begun as a copy of the image's first sector keeps the 0xFF
    fill at dirty_marker: the decompressor wipes it, so a loader's ACPI
    pointer there is gone and found again; a cleared block keeps it."""

    def test_wipe_follows_dirty_marker(self):
        cases = [  # flags, expected dirty_marker, initrd_address_high, RSDP kept
            (COPY_FIRST_SECTOR | MACHINE_MEMORY_MAP, 0, 0, False),
            (COPY_PROTOCOL_HEADER | MACHINE_MEMORY_MAP, 0, 0x77, True),
        ]
        for flags, dirty, initrd_high, kept in cases:
            with self.subTest(flags=flags):
                s = Scenario(flags=flags, cmdline=SERIAL + " nokaslr")
                s.field(0x070, "Q", 0x7ABC0).field(0x0C0, "I", 0x77)
                report, _ = boot(s)
                self.assertEqual(report.number("dirty_marker"), dirty)
                self.assertEqual(report.number("initrd_address_high"), initrd_high)
                self.assertEqual(report.number("acpi_rsdp_address") == 0x7ABC0, kept)
                self.assertNotEqual(report.number("acpi_rsdp_address"), 0)
                self.assertEqual(report.number("header_magic"), 0x53726448, "the header range is preserved")


class DestinationChecks(unittest.TestCase):
    def test_an_output_the_kernel_cannot_take_halts_with_its_message(self):
        cases = [  # load address, load_alignment, message
            (0x1001000, 0x1000, "Destination physical address inappropriately aligned"),
            (0x38000000, None, "Destination address too large"),
        ]
        for load, alignment, message in cases:
            with self.subTest(message=message):
                s = Scenario(load=load, cmdline=SERIAL + " nokaslr")
                if alignment is not None:
                    s.field(0x230, "I", alignment)
                with start(s, memory_mb=1024) as q:
                    self.assertTrue(q.wait_for(halt_message(message)), q.serial())
                    self.assertTrue(q.halted())
                    self.assertNotIn("KP ", q.serial())


class DamagedPayload(unittest.TestCase):
    def test_corrupt_payload_halts_with_the_decoder_message(self):
        with start(Scenario(flags=COPY_PROTOCOL_HEADER | MACHINE_MEMORY_MAP | DAMAGE_PAYLOAD)) as q:
            self.assertTrue(q.wait_for(halt_message("XZ-compressed data is corrupt")), q.serial())
            self.assertTrue(q.halted())
            self.assertIsNone(q.wait_exit(1), "a halted machine does not end QEMU")
            self.assertNotIn("KP ", q.serial())


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "loader"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    IMAGE = boot_image.BootImage(ARGS.image, ARGS.kernel)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
