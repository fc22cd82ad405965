#!/usr/bin/env python3
"""The configuration tables the EFI stub leaves for the kernel proper when
real devices stand behind 32-bit OVMF: a TPM 2.0 (swtpm), through which the
firmware offers TCG2, and virtio-rng, through which it offers an RNG
protocol. Two boots side by side through QEMU's -kernel, one with a RAM disk
and one without. The kernel proper finds the tables through the system table
in efi_handoff and dumps them; the TCG 2.0 log is walked here from the TCG's
format, and its digests are checked against the load options and the RAM
disk hashed here.

efi_tables_boot_test.py --qemu Q --image I --kernel K --ovmf-code C
    --ovmf-vars V --swtpm S"""
import argparse
import contextlib
import hashlib
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import firmware_tables as tables  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from swtpm import Swtpm  # noqa: E402

HASHES = {0x0004: hashlib.sha1, 0x000B: hashlib.sha256, 0x000C: hashlib.sha384, 0x000D: hashlib.sha512}
COMMAND_LINE = "console=ttyS0 measured=yes"
RNG = ["-device", "virtio-rng-pci"]

ARGS = argparse.Namespace()
BOOTS = {}


def boot_both():
    """Both boots at once, each with a TPM of its own and the RNG."""
    with contextlib.ExitStack() as stack:
        workdir = stack.enter_context(tempfile.TemporaryDirectory(prefix="efi-tables-"))
        ram_disk = os.urandom(200 * 1024 + 77)
        ram_disk_path = os.path.join(workdir, "initrd")
        with open(ram_disk_path, "wb") as f:
            f.write(ram_disk)
        kernel = ["-kernel", ARGS.image, "-append", COMMAND_LINE]
        runs = {"with_ram_disk": kernel + ["-initrd", ram_disk_path], "without_ram_disk": kernel}
        arguments = [ovmf.Run(stack.enter_context(Swtpm(ARGS.swtpm)).qemu_arguments() + RNG + run)
                     for run in runs.values()]
        results = ovmf.boot_side_by_side(ARGS.qemu, ARGS.ovmf_code, ARGS.ovmf_vars, arguments)
    for name, (status, serial) in zip(runs, results):
        BOOTS[name] = (kp_report.passing_report(status, serial, name), serial)
    BOOTS["ram_disk"] = ram_disk


class Tables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        boot_both()

    def assert_digests(self, event, data):
        self.assertEqual(set(event.digests), set(HASHES) & set(event.digests))
        self.assertIn(0x000B, event.digests, "a SHA-256 bank")
        for algorithm, digest in event.digests.items():
            self.assertEqual(digest.hex(), HASHES[algorithm](data).hexdigest(), "algorithm %#x" % algorithm)

    def test_the_tables_are_listed_under_their_guids(self):
        for name, expected in (("with_ram_disk", True), ("without_ram_disk", False)):
            guids = [guid for guid, _ in tables.config_tables(BOOTS[name][0])]
            self.assertIn(tables.TPM_EVENT_LOG_TABLE_GUID, guids, name)
            self.assertIn(tables.RANDOM_SEED_TABLE_GUID, guids, name)
            self.assertEqual(tables.INITRD_TABLE_GUID in guids, expected, name)

    def test_the_log_is_a_tcg2_log_that_walks_exactly_to_its_size(self):
        for name in ("with_ram_disk", "without_ram_disk"):
            table = tables.tpm_event_log(BOOTS[name][0])
            self.assertEqual(table.log_format, 2, name)
            self.assertEqual(len(table.log), table.log_size, name)
            self.assertEqual(table.tail, b"\0\0\0", name)
            log = tables.Tcg2Log(table.log)
            self.assertEqual(log.walk_end, table.log_size, name)
            # Nothing asked for the log before the stub, so the firmware's
            # final-events table was still empty when the stub read it.
            self.assertEqual(table.final_events_size, 0, name)
            self.assertGreater(len(log.events), 10, "the firmware's own events come first")

    def test_load_options_and_ram_disk_are_measured_into_pcr_9(self):
        report, serial = BOOTS["with_ram_disk"]
        events = tables.tagged_events_in_pcr_9(tables.Tcg2Log(tables.tpm_event_log(report).log))
        self.assertEqual([tagged for _, tagged in events], [tables.LOAD_OPTIONS_EVENT, tables.RAM_DISK_EVENT])
        # The raw load options: OVMF's UTF-16 text with its terminator, which
        # the stub converted into the command line the kernel proper shows.
        self.assert_digests(events[0][0], (report["cmdline"] + "\0").encode("utf-16-le"))
        self.assert_digests(events[1][0], BOOTS["ram_disk"])
        self.assertIn("EFI stub: Measured initrd data into PCR 9\r\n", serial)
        self.assertIn(COMMAND_LINE, report["cmdline"])

    def test_without_a_ram_disk_only_the_load_options_are_measured(self):
        report, serial = BOOTS["without_ram_disk"]
        events = tables.tagged_events_in_pcr_9(tables.Tcg2Log(tables.tpm_event_log(report).log))
        self.assertEqual([tagged for _, tagged in events], [tables.LOAD_OPTIONS_EVENT])
        self.assert_digests(events[0][0], (COMMAND_LINE + "\0").encode("utf-16-le"))
        self.assertEqual(report["cmdline"], COMMAND_LINE)
        self.assertNotIn("Measured initrd", serial)

    def test_the_initrd_table_names_the_ram_disk_of_the_block(self):
        report, _ = BOOTS["with_ram_disk"]
        data = tables.table_bytes(report, "initrd_table")
        base, size = int.from_bytes(data[:4], "little"), int.from_bytes(data[4:], "little")
        self.assertEqual((base, size), (report.number("initrd_address"), report.number("initrd_size")))
        self.assertEqual(size, len(BOOTS["ram_disk"]))

    def test_the_seed_table_carries_32_fresh_bytes(self):
        seeds = []
        for name in ("with_ram_disk", "without_ram_disk"):
            data = tables.table_bytes(BOOTS[name][0], "random_seed_table")
            self.assertEqual(len(data), 36, name)
            self.assertEqual(int.from_bytes(data[:4], "little"), 32, "no seed came before the stub's")
            self.assertNotEqual(data[4:], bytes(32), name)
            seeds.append(data[4:])
        self.assertNotEqual(seeds[0], seeds[1], "two boots, one seed")
        self.assertNotIn("RNG", BOOTS["with_ram_disk"][1], "no warning of the seed step")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "ovmf-code", "ovmf-vars", "swtpm"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    ovmf.require_firmware(ARGS.ovmf_code, ARGS.ovmf_vars)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
