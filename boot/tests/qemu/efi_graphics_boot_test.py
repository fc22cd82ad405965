#!/usr/bin/env python3
"""The graphics step under 32-bit OVMF with QEMU's standard VGA, whose
firmware driver offers a graphics output with a list of modes. The "list"
request shows the firmware's own modes; later boots ask for modes from that
list by number, by resolution and by "auto", and the kernel proper's report
of screen_info is held against the mode and against the VGA device's frame
buffer as QEMU assigned it. Without a display device screen_info stays zero.

efi_graphics_boot_test.py --qemu Q --image I --kernel K --ovmf-code C --ovmf-vars V"""
import argparse
import os
import re
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from qemu_session import Qemu  # noqa: E402

VGA = ("-device", "VGA")
MODE_LINE = re.compile(r"^Mode +(\d+) (.)(.): Resolution (\d+)x(\d+)-(\w*)\r?$", re.M)
PRESS_KEY = "Press any key to continue (or wait 10 seconds)"
EFI_FRAME_BUFFER = 0x70
# Size and position of red, green, blue and reserved, per format name.
COLOURS = {"rgb": "8,0,8,8,8,16,8,24", "bgr": "8,16,8,8,8,0,8,24"}

ARGS = argparse.Namespace()


def run(cmdline, *devices, on_key_prompt=None):
    """One boot to the kernel proper's end: its report and the console text."""
    with tempfile.TemporaryDirectory(prefix="efi-gop-") as workdir:
        with Qemu(ARGS.qemu, ovmf.arguments(ARGS.ovmf_code, ARGS.ovmf_vars, workdir, "-kernel", ARGS.image,
                                            "-append", cmdline, *devices)) as q:
            if on_key_prompt is not None:
                if not q.wait_for(PRESS_KEY, 60):
                    raise AssertionError("no key prompt:\n" + ovmf.console(q.serial()))
                on_key_prompt(q)
            status = q.wait_exit(60)
            serial = ovmf.console(q.serial())
    report = kp_report.passing_report(status, serial)
    return report, serial


def vga_frame_buffer(q):
    """BAR 0 of the VGA device: its linear frame buffer."""
    pci = q.hmp("info pci")
    block = pci[pci.index("VGA controller"):]
    return int(re.search(r"BAR0: 32 bit prefetchable memory at (0x[0-9a-f]+)", block).group(1), 16)


class ListedModes(unittest.TestCase):
    """One listing boot, with a key press that ends the wait at once."""

    @classmethod
    def setUpClass(cls):
        found = {}

        def press_key(q):
            found["frame_buffer"] = vga_frame_buffer(q)
            found["pressed"] = time.monotonic()
            q.qmp("send-key", keys=[{"type": "qcode", "data": "ret"}])

        cls.report, cls.serial = run("video=efifb:list", *VGA, on_key_prompt=press_key)
        cls.after_key = time.monotonic() - found["pressed"]
        cls.frame_buffer = found["frame_buffer"]
        cls.modes = [(int(n), star == "*", dash == "-", int(w), int(h), fmt)
                     for n, star, dash, w, h, fmt in MODE_LINE.findall(cls.serial)]
        cls.current = [m for m in cls.modes if m[1]]

    def test_table_lists_the_firmware_modes(self):
        self.assertRegex(self.serial, r"Available graphics modes are 0-\d+\r\n  \* = current mode\r\n"
                                      r"  - = unusable mode\r\n")
        last = int(re.search(r"Available graphics modes are 0-(\d+)", self.serial).group(1))
        self.assertEqual([m[0] for m in self.modes], list(range(last + 1)))
        self.assertGreater(len(self.modes), 1)
        self.assertEqual(len(self.current), 1, self.modes)
        for number, _, unusable, width, height, fmt in self.modes:
            self.assertIn(fmt, ("rgb", "bgr", ""), number)
            self.assertFalse(unusable, number)

    def test_key_ends_the_wait(self):
        self.assertLess(self.after_key, 10, "the boot went on only after the time-out")
        self.assertNotIn("Unable to read key", self.serial)

    def test_screen_info_describes_the_current_mode(self):
        _, _, _, width, height, fmt = self.current[0]
        r = self.report
        self.assertEqual(r.number("screen.display_type"), EFI_FRAME_BUFFER)
        self.assertEqual((r.number("screen.fb_width"), r.number("screen.fb_height")), (width, height))
        self.assertEqual(r.number("screen.fb_depth"), 32)
        self.assertGreaterEqual(r.number("screen.fb_line_length"), width * 4)
        self.assertEqual(r.number("screen.fb_size"), r.number("screen.fb_line_length") * height)
        self.assertEqual(r.number("screen.fb_base"), self.frame_buffer)
        self.assertEqual(r["screen.colours"], COLOURS[fmt])
        self.assertEqual(r.number("screen.fb_pages"), 1)
        self.assertEqual(r.number("screen.fb_capabilities"), 1, "a linear frame buffer below 4 GiB")

    def test_requests_by_number_resolution_and_auto(self):
        others = [m for m in self.modes if not m[1]]
        by_number = others[len(others) // 2]
        by_resolution = others[-1]
        largest = max(self.modes, key=lambda m: (m[3] * m[4], -m[0]))
        cases = [("mode=%d" % by_number[0], by_number),
                 ("%dx%d" % (by_resolution[3], by_resolution[4]), by_resolution),
                 ("auto", largest)]
        for request, mode in cases:
            with self.subTest(request=request):
                r, serial = run("video=efifb:" + request, *VGA)
                self.assertEqual((r.number("screen.fb_width"), r.number("screen.fb_height")), (mode[3], mode[4]))
                self.assertEqual(r.number("screen.fb_size"), r.number("screen.fb_line_length") * mode[4])
                self.assertNotIn("EFI stub:", serial)

    def test_requests_the_firmware_cannot_meet_keep_the_current_mode(self):
        formats = {m[5] for m in self.modes}
        missing_format = "rgb" if "rgb" not in formats else "bgr"
        widest = max(self.modes, key=lambda m: m[3])
        cases = [("mode=%d" % len(self.modes), "Requested mode is invalid"),
                 ("%dx%d-%s" % (widest[3], widest[4], missing_format), "Couldn't find requested mode")]
        self.assertNotEqual(formats, {"rgb", "bgr"}, "a firmware with both formats needs another case")
        for request, error in cases:
            with self.subTest(request=request):
                r, serial = run("video=efifb:" + request, *VGA)
                self.assertIn("EFI stub: ERROR: %s\r\n" % error, serial)
                self.assertEqual((r.number("screen.fb_width"), r.number("screen.fb_height")),
                                 (self.current[0][3], self.current[0][4]))


class KeyWaitTimesOut(unittest.TestCase):
    def test_without_a_key_the_list_waits_ten_seconds(self):
        marks = {}
        r, serial = run("video=efifb:list", *VGA, on_key_prompt=lambda q: marks.setdefault("prompt", time.monotonic()))
        waited = time.monotonic() - marks["prompt"]
        self.assertGreaterEqual(waited, 10, "the firmware timer ran out early")
        self.assertLess(waited, 40)
        self.assertNotIn("Unable to read key", serial)
        self.assertEqual(r.number("screen.display_type"), EFI_FRAME_BUFFER)


class NoDisplay(unittest.TestCase):
    def test_screen_info_stays_zero(self):
        r, serial = run("video=efifb:auto")
        for field in ("display_type", "fb_base", "fb_size", "fb_width", "fb_height", "fb_depth", "fb_line_length",
                      "fb_pages", "fb_capabilities"):
            self.assertEqual(r.number("screen." + field), 0, field)
        self.assertEqual(r["screen.colours"], "0,0,0,0,0,0,0,0")
        self.assertNotIn("EFI stub:", serial)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("qemu", "image", "kernel", "ovmf-code", "ovmf-vars"):
        parser.add_argument("--" + option, required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    ovmf.require_firmware(ARGS.ovmf_code, ARGS.ovmf_vars)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
