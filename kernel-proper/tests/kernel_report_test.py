#!/usr/bin/env python3
"""The kernel proper under QEMU, placed and relocated by a multiboot harness.

kernel_report_test.py --write-memory-script FILE
    writes what the harness lays out before it enters the kernel proper;
kernel_report_test.py QEMU HARNESS HARNESS_UNRELOCATED
    boots both harnesses and checks the kernel proper's report."""
import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import kp_report  # noqa: E402

OUTPUT = 0x3000000  # 32 MiB above the link address
BLOCK = 0x90000
COMMAND_LINE = 0x98000
SETUP_DATA = [0x99000, 0x99100]
EBX = 0x1234
TEXT = b'console=ttyS0 "quoted arg" \x01tail'


def block():
    b = bytearray(4096)

    def put(fmt, at, *values):
        struct.pack_into("<" + fmt, b, at, *values)

    put("BBHHBB", 0x00, 3, 4, 0xFC00, 0, 3, 80)        # cursor, ext memory, page, mode, columns
    put("BB", 0x0E, 25, 0x23)                           # rows, display type
    put("HHHHII", 0x10, 16, 1024, 768, 32, 0xFD000000, 0x300)
    put("H", 0x24, 4096)
    put("I", 0x3A, 0x1)                                 # fb_base_high
    put("Q", 0x70, 0xF6A20)                             # acpi_rsdp_address
    put("4s7I", 0x1C0, b"EL32", 0x3F000000, 48, 1, 0x3E000000, 0x1200, 0, 0)
    put("I", 0x1E0, 0x3FC00)
    put("B", 0x1E8, 2)                                  # e820_count
    put("B", 0x1EC, 3)                                  # secure_boot_state
    put("H", 0x1F2, 1)
    put("H", 0x1FA, 0xFFFF)
    put("4sH", 0x202, b"HdrS", 0x020F)
    put("BB", 0x210, 0x72, 0x83)                        # loader_type, load_flags
    put("III", 0x214, 0x100000, 0x7F00000, 0x2345)      # entry32, initrd address, size
    put("IIII", 0x228, COMMAND_LINE, 0x7FFFFFFF, 0x1000000, 0)
    put("Q", 0x250, SETUP_DATA[0])
    put("I", 0x260, 0x31000)
    put("QQI", 0x2D0, 0, 0x9FC00, 1)
    put("QQI", 0x2E4, 0x100000, 0xFF00000, 1)
    return bytes(b)


def setup_data():
    first = struct.pack("<QII", SETUP_DATA[1], 3, 8) + bytes(range(8))
    indirect = struct.pack("<QII", 0, 0x80000000, 24) + struct.pack("<IIQQ", 1, 0, 0x100, 0x5000000)
    return [(SETUP_DATA[0], first), (SETUP_DATA[1], indirect)]


def memory_script():
    chunks = [(BLOCK, block()), (COMMAND_LINE, TEXT + b"\0")] + setup_data()
    out = struct.pack("<III", OUTPUT, BLOCK, EBX)
    for address, data in chunks:
        out += struct.pack("<II", address, len(data)) + data
    return out + struct.pack("<II", 0, 0)


EXPECTED = {
    "entry": "0x3000000", "linked_entry": "0x1000000", "delta": "0x2000000", "relocations": "ok",
    "esi": hex(BLOCK), "ebx": hex(EBX),
    "header_magic": hex(0x53726448), "protocol_version": "0x20f", "loader_type": "0x72", "load_flags": "0x83",
    "root_readonly": "0x1", "video_mode": "0xffff", "entry32_address": "0x100000",
    "command_line_address": hex(COMMAND_LINE), "initrd_address": "0x7f00000", "initrd_size": "0x2345",
    "initrd_max_address": "0x7fffffff", "load_alignment": "0x1000000", "working_size": "0x31000",
    "setup_data_head": hex(SETUP_DATA[0]), "initrd_address_high": "0x0", "command_line_address_high": "0x0",
    "acpi_rsdp_address": "0xf6a20", "alt_memory_kb": "0x3fc00", "secure_boot_state": "0x3", "dirty_marker": "0x0",
    "screen.cursor_col": "0x3", "screen.cursor_row": "0x4", "screen.ext_memory_kb": "0xfc00",
    "screen.video_mode_now": "0x3", "screen.text_cols": "0x50", "screen.text_rows": "0x19",
    "screen.display_type": "0x23", "screen.fb_base": "0x1fd000000", "screen.fb_size": "0x300",
    "screen.fb_width": "0x400", "screen.fb_height": "0x300", "screen.fb_depth": "0x20",
    "screen.fb_line_length": "0x1000",
    "efi.loader_signature": "EL32", "efi.system_table": "0x3f000000", "efi.memory_map": "0x3e000000",
    "efi.memory_map_size": "0x1200", "efi.descriptor_size": "0x30", "efi.descriptor_version": "0x1",
    "e820_count": "2", "e820.000": "0x0,0x9fc00,1", "e820.001": "0x100000,0xff00000,1",
    "setup_data_count": "2", "cmdline": 'console=ttyS0 "quoted arg" ?tail', "result": "pass",
}

ARGS = {}


def boot(harness):
    run = subprocess.run(
        ["timeout", "30", ARGS["qemu"], "-accel", "tcg", "-m", "256", "-kernel", harness, "-display", "none",
         "-serial", "stdio", "-monitor", "none", "-no-reboot", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    return run.returncode, kp_report.Report(run.stdout), run.stdout + run.stderr


class RelocatedKernel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.status, cls.report, cls.log = boot(ARGS["harness"])

    def test_passes_and_ends_qemu_with_the_pass_status(self):
        self.assertTrue(self.report.passed(), self.log)
        self.assertEqual(self.status, kp_report.QEMU_EXIT_PASS, self.log)

    def test_reports_what_reached_it(self):
        for key, value in EXPECTED.items():
            self.assertEqual(self.report.values.get(key), value, key)

    def test_follows_the_setup_data_list_and_reads_indirect_nodes(self):
        self.assertEqual(self.report.all("setup_data"),
                         ["0x99000,0x3,0x8", "0x99100,0x80000000,0x18,0x1,0x5000000,0x100"])

    def test_runs_where_its_relocated_words_say(self):
        r = self.report
        self.assertEqual(r["physical_here"], r["physical_linked"])
        self.assertEqual(r["virtual_here"], r["virtual_linked"])
        self.assertEqual(r.number("virtual_here") - r.number("physical_here") > 0xC0000000 - 0x1000, True)
        self.assertEqual(r.number("cr0") & 0x80000001, 1, "entered in protected mode with paging off")


class UnrelocatedKernel(unittest.TestCase):
    def test_without_its_relocations_it_never_reports_a_pass(self):
        status, report, log = boot(ARGS["harness_unrelocated"])
        self.assertFalse(report.passed(), log)
        self.assertNotEqual(status, kp_report.QEMU_EXIT_PASS, log)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--write-memory-script":
        with open(sys.argv[2], "wb") as f:
            f.write(memory_script())
        sys.exit(0)
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ARGS.update(zip(["qemu", "harness", "harness_unrelocated"], sys.argv[1:4]))
    unittest.main(argv=[sys.argv[0]], verbosity=2)
