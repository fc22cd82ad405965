#!/usr/bin/env python3
"""build/bootimage under 32-bit OVMF with Secure Boot in force: Debian's
test variable store, with its snakeoil key enrolled in PK, KEK and db. The
image is signed here at run time with that key (sbsign). Three boots side
by side: the signed and the unsigned image from an ESP, where the firmware
must start the one and refuse the other, and the unsigned image through
QEMU's -kernel with a RAM disk and a TPM (swtpm), where OVMF's loader, once
the firmware has refused the PE application, enters the image through its
hand-over entry with a block of its own: a real loader on that road, where
the stub measures the RAM disk it loads but no load options.

efi_secure_boot_test.py --qemu Q --image I --kernel K --ovmf-code C
    --ovmf-vars V --key KEY --certificate PEM --key-password TEXT
    --openssl O --sbsign S --swtpm T"""
import argparse
import contextlib
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import efi_boot_test  # noqa: E402
import firmware_tables  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from swtpm import Swtpm  # noqa: E402

PE_LOADER_TYPE = 0x21
HEADER_MAGIC = 0x53726448  # "HdrS"
ENABLED = "EFI stub: UEFI Secure Boot is enabled.\r\n"
COMMAND_LINE = "console=ttyS0 secure=boot"
REFUSED = "BdsDxe: failed to load Boot0001"
FROM_ESP = 'BdsDxe: starting Boot0001 "UEFI QEMU HARDDISK'

ARGS = argparse.Namespace()
BOOTS = {}


def sign(image, workdir):
    """The image signed with the test key; the key's password goes to
    openssl through the environment."""
    plain_key = os.path.join(workdir, "key.pem")
    signed = os.path.join(workdir, "bootimage.signed")
    subprocess.run([ARGS.openssl, "pkey", "-in", ARGS.key, "-passin", "env:TEST_KEY_PASSWORD", "-out", plain_key],
                   check=True, env=dict(os.environ, TEST_KEY_PASSWORD=ARGS.key_password))
    subprocess.run([ARGS.sbsign, "--key", plain_key, "--cert", ARGS.certificate, "--output", signed, image],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return signed


def esp_with(image, folder):
    os.makedirs(os.path.join(folder, "EFI", "BOOT"))
    shutil.copy(image, os.path.join(folder, "EFI", "BOOT", "BOOTIA32.EFI"))
    return ["-drive", "format=raw,file=fat:rw:" + folder]


def boot_all():
    with contextlib.ExitStack() as stack:
        workdir = stack.enter_context(tempfile.TemporaryDirectory(prefix="efi-secure-boot-"))
        signed = sign(ARGS.image, workdir)
        BOOTS["ram_disk"] = os.urandom(100 * 1024 + 5)
        ram_disk_path = os.path.join(workdir, "initrd")
        with open(ram_disk_path, "wb") as f:
            f.write(BOOTS["ram_disk"])
        tpm = stack.enter_context(Swtpm(ARGS.swtpm)).qemu_arguments()
        runs = {
            "signed_from_esp": ovmf.Run(esp_with(signed, os.path.join(workdir, "signed-esp"))),
            "unsigned_from_esp": ovmf.Run(esp_with(ARGS.image, os.path.join(workdir, "unsigned-esp")),
                                          until="BdsDxe: No bootable option or device was found."),
            "unsigned_by_kernel_loader": ovmf.Run(tpm + ["-kernel", ARGS.image, "-append", COMMAND_LINE,
                                                         "-initrd", ram_disk_path]),
        }
        results = ovmf.boot_side_by_side(ARGS.qemu, ARGS.ovmf_code, ARGS.ovmf_vars, runs.values())
    for name, (status, serial) in zip(runs, results):
        # A run stopped at its text never reaches the kernel proper.
        ends_by_itself = runs[name].until is None
        report = kp_report.passing_report(status, serial, name) if ends_by_itself else kp_report.Report(serial)
        BOOTS[name] = (report, serial)


def header(fmt, at):
    with open(ARGS.image, "rb") as f:
        return struct.unpack_from("<" + fmt, f.read(at + 8), at)[0]


class SecureBoot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        boot_all()

    def assert_stub_saw_secure_boot(self, name):
        report, serial = BOOTS[name]
        self.assertEqual(report.number("secure_boot_state"), 3, name)
        self.assertEqual(serial.count(ENABLED), 1, name)
        self.assertEqual(report["efi.loader_signature"], "EL32", name)
        self.assertEqual(efi_boot_test.e820_table(report), efi_boot_test.e820_of(efi_boot_test.efi_map(report)))

    def test_the_signed_image_from_the_esp_is_started_and_sees_secure_boot_enabled(self):
        report, serial = BOOTS["signed_from_esp"]
        self.assertIn(FROM_ESP, serial)
        self.assertEqual(report.number("loader_type"), PE_LOADER_TYPE)
        self.assert_stub_saw_secure_boot("signed_from_esp")

    def test_the_firmware_refuses_the_unsigned_image(self):
        _, serial = BOOTS["unsigned_from_esp"]
        self.assertIn(REFUSED, serial)
        self.assertIn("Access Denied", serial[serial.index(REFUSED):].splitlines()[0])
        self.assertNotIn("EFI stub:", serial)
        self.assertNotIn("KP ", serial)

    def test_the_kernel_loader_enters_the_refused_image_through_the_hand_over_entry(self):
        report, _ = BOOTS["unsigned_by_kernel_loader"]
        self.assertNotEqual(report.number("loader_type"), PE_LOADER_TYPE)
        self.assertEqual(report.number("header_magic"), HEADER_MAGIC, "the loader's block, with the header copy")
        self.assertEqual(report.number("protocol_version"), header("H", 0x206))
        self.assertNotEqual(report.number("entry32_address"), 0, "the loader placed the 32-bit part")
        self.assertEqual(report["cmdline"], COMMAND_LINE, "the loader's command line")
        self.assertEqual(report.number("load_flags") & 0x02, 0x02, "the stub's randomised placement")
        self.assertEqual(report["relocations"], "ok")
        self.assert_stub_saw_secure_boot("unsigned_by_kernel_loader")

    def test_on_the_hand_over_road_the_stub_measures_its_ram_disk_but_no_load_options(self):
        report, serial = BOOTS["unsigned_by_kernel_loader"]
        self.assertIn("EFI stub: Loaded initrd from ORVIK_EFI_INITRD_MEDIA_GUID device path\r\n", serial)
        self.assertEqual(report.number("initrd_size"), len(BOOTS["ram_disk"]))
        log = firmware_tables.Tcg2Log(firmware_tables.tpm_event_log(report).log)
        events = firmware_tables.tagged_events_in_pcr_9(log)
        self.assertEqual([tagged for _, tagged in events], [firmware_tables.RAM_DISK_EVENT])
        self.assertEqual(events[0][0].digests[firmware_tables.TPM_ALG_SHA256],
                         hashlib.sha256(BOOTS["ram_disk"]).digest())


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "ovmf-code", "ovmf-vars", "key", "certificate", "key-password",
                   "openssl", "sbsign", "swtpm"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    ovmf.require_firmware(ARGS.ovmf_code, ARGS.ovmf_vars, ARGS.key, ARGS.certificate)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
