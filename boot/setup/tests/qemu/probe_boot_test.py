#!/usr/bin/env python3
"""Runs the 16-bit stage's processor check and machine probes under QEMU's
boot-protocol loader (setup segment 0x1000) and GRUB's linux16 (0x9000) on
SeaBIOS, and holds their records against what the
machine was given: processor model, memory size, disks with known boot
sectors, command-line options, display requests."""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

EXIT_DONE = (0x10 << 1) | 1
SERIAL = "earlyprintk=serial,0x3f8,115200"
PROBING = "Probing EDD (edd=off to disable)... ok\n"


def disk(path, signature, boot_mark):
    sector = bytearray(1 << 20)
    sector[0x1B8:0x1BC] = signature.to_bytes(4, "little")
    if boot_mark:
        sector[0x1FE:0x200] = b"\x55\xaa"
    path.write_bytes(sector)
    return path


def grub_iso(grub_mkrescue, image, workdir, append):
    """A GRUB rescue CD whose one entry starts the image with linux16."""
    tree = workdir / "iso"
    (tree / "boot" / "grub").mkdir(parents=True)
    shutil.copy(image, tree / "probe")
    (tree / "boot" / "grub" / "grub.cfg").write_text(
        "serial --unit=0 --speed=115200\nterminal_input serial\nterminal_output serial\n"
        "set timeout=0\n"
        f'menuentry "probe" {{\n  linux16 /probe {append}\n  boot\n}}\n')
    iso = workdir / "probe.iso"
    subprocess.run([grub_mkrescue, "-o", str(iso), str(tree)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return iso


def boot(qemu, image, cpu="qemu32", memory=256, append=SERIAL, disks=(), cdrom=None):
    command = [qemu, "-accel", "tcg", "-m", str(memory), "-cpu", cpu, "-display", "none",
               "-serial", "stdio", "-monitor", "none", "-no-reboot",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
    if cdrom:
        command += ["-cdrom", str(cdrom), "-boot", "d"]
    else:
        command += ["-kernel", str(image), "-append", append]
    for d in disks:
        command += ["-drive", f"file={d},format=raw,if=ide"]
    run = subprocess.run(command, capture_output=True, timeout=60)
    text = run.stdout.decode("latin-1")
    if run.returncode != EXIT_DONE:
        raise AssertionError(f"{cpu}/{append}: QEMU ended with {run.returncode}:\n{text}")
    # What the loader printed before the stage ran is not the stage's.
    text = text[text.find("R start"):]
    if "\n" in text.replace("\r\n", ""):
        raise AssertionError(f"a line feed without carriage return:\n{text!r}")
    text = text.replace("\r\n", "\n")
    report = {}
    for line in text.splitlines():
        if line.startswith("R ") and "=" in line:
            key, value = line[2:].split("=", 1)
            report.setdefault(key, []).append(value)
    return text, report


def one(report, key):
    values = report.get(key, [])
    if len(values) != 1:
        raise AssertionError(f"{key}: {values}")
    return values[0]


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_memory(report, memory_mib):
    entries = []
    for value in report.get("e820", []):
        address, size, kind = value.split(",")
        entries.append((int(address, 16), int(size, 16), int(kind)))
    check(len(entries) == int(one(report, "e820_count")), f"e820 entries: {entries}")
    check(any(a == 0 and k == 1 for a, s, k in entries), f"no usable memory at 0: {entries}")
    high = [s for a, s, k in entries if a == 0x100000 and k == 1]
    check(len(high) == 1, f"no usable memory at 1 MiB: {entries}")
    alt = int(one(report, "alt_memory_kb"))
    ext = int(one(report, "ext_memory_kb"))
    check(high and alt * 1024 == high[0], f"{memory_mib} MiB: E801 {alt} KiB against E820 {high}")
    check(ext == min(alt, 0xFC00), f"{memory_mib} MiB: 88h {ext} KiB, E801 {alt} KiB")
    check(high and 0 < memory_mib * 1024 * 1024 - 0x100000 - high[0] <= 0x100000,
          f"{memory_mib} MiB: usable above 1 MiB {high}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qemu", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--grub-mkrescue", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        marked = disk(tmp / "marked.img", 0x1234ABCD, True)
        unmarked = disk(tmp / "unmarked.img", 0x0BADF00D, False)

        # Accepted processors, memory sizes on both sides of the 16 MiB line.
        for cpu, level, memory in [("qemu32", 6, 256), ("pentium2", 6, 12), ("qemu32", 6, 64)]:
            text, report = boot(args.qemu, args.image, cpu=cpu, memory=memory, disks=[marked, unmarked])
            check(one(report, "check_processor") == "0", f"{cpu} refused:\n{text}")
            check(one(report, "cpu_level") == str(level), f"{cpu}: level {report.get('cpu_level')}")
            check_memory(report, memory)
            check(PROBING in text, f"{cpu}: no EDD progress text")
            check(one(report, "edd_count") == "2", f"{cpu}: EDD records {report.get('edd')}")
            check(report.get("edd", [])[:2] == ["0x80,0x30,512,63", "0x81,0x30,512,63"],
                  f"EDD records {report.get('edd')}")
            check(one(report, "mbr_signature_count") == "1", "the unmarked second disk raised the count")
            check(report.get("mbr_signature") == ["0x1234abcd"], f"signatures {report.get('mbr_signature')}")
            check(one(report, "probe_power_bios") == "0" and one(report, "apm_version") != "0",
                  "SeaBIOS's APM interface was not connected")

        _, report = boot(args.qemu, args.image)
        check(one(report, "setup_segment") == "0x1000", f"QEMU's loader: segment {report.get('setup_segment')}")
        check(one(report, "command_line") == "0x20000", f"QEMU's loader: line {report.get('command_line')}")

        # GRUB's linux16: another setup segment, heap end and line address.
        iso = grub_iso(args.grub_mkrescue, args.image, tmp, SERIAL)
        text, report = boot(args.qemu, args.image, cdrom=iso, disks=[marked, unmarked])
        check(one(report, "setup_segment") == "0x9000", f"linux16: segment {report.get('setup_segment')}")
        check(one(report, "command_line") == "0x99000", f"linux16: line {report.get('command_line')}")
        check(one(report, "check_processor") == "0", "linux16: refused")
        check_memory(report, 256)
        check(PROBING in text, "linux16: no EDD progress text")
        check(report.get("mbr_signature") == ["0x1234abcd"], f"linux16: signatures {report.get('mbr_signature')}")

        # The disk options.
        for options, progress, records, signatures in [
            ("edd=off", False, "0", "0"),
            ("quiet", False, "1", "1"),
            ("edd=skipmbr", True, "1", "0"),
            ("edd=off quiet", False, "0", "0"),
        ]:
            text, report = boot(args.qemu, args.image, append=f"{SERIAL} {options}", disks=[marked])
            check(("Probing EDD" in text) == progress, f"{options}: progress text\n{text}")
            check(one(report, "edd_count") == records, f"{options}: EDD records {report.get('edd_count')}")
            check(one(report, "mbr_signature_count") == signatures, f"{options}: signatures")

        # Display requests in the header's video_mode (QEMU's loader takes them
        # from "vga="), against SeaBIOS's VGA BIOS on QEMU's standard VGA.
        for option, mode, display, text_mode, restored in [
            ("", "0xffff", "0x1", "80x25,16,3", False),
            ("vga=normal", "0xffff", "0x1", "80x25,16,3", False),
            ("vga=ext", "0xfffe", "0x1", "80x50,8,3", True),
            ("vga=0x0f07", "0xf07", "0x1", "80x60,8,3", True),
            ("vga=0x8f07", "0x8f07", "0x1", "80x60,8,3", True),
            ("vga=0x0f04", "0xf04", "0x1", "80x25,16,3", False),
            ("vga=0x318", "0x318", "0x23", "80x25,16,3", False),
        ]:
            text, report = boot(args.qemu, args.image, append=f"{SERIAL} {option}")
            check(one(report, "video_mode") == mode, f"{option}: video_mode {report.get('video_mode')}")
            check(one(report, "display_type") == display, f"{option}: display {report.get('display_type')}")
            check(one(report, "text") == text_mode, f"{option}: text {report.get('text')}")
            check(one(report, "edid").startswith("00ffffffffffff00"), f"{option}: EDID {report.get('edid')}")
            check("Undefined video mode number" not in text and "Press <ENTER>" not in text, f"{option}: {text}")
            if restored:
                # Taller than the old screen: its first row is back on top.
                check(one(report, "screen").startswith("SeaBIOS"), f"{option}: screen {report.get('screen')}")
            if display == "0x23":
                check(one(report, "fb") == "1024x768x24,0xfd000000,3072,256", f"{option}: {report.get('fb')}")
                check("screen" not in report, f"{option}: text screen read in graphics")
            else:
                check(one(report, "fb") == "0x0x0,0x0,0,0", f"{option}: frame buffer {report.get('fb')}")

        # Refused processors and their messages.
        for cpu, level, message in [
            ("486", "4", "This kernel requires an i586 CPU, but only detected an i486 CPU.\n"),
            ("pentium", "5", "This kernel requires the following features not present on the CPU:\ncmov \n"),
        ]:
            text, report = boot(args.qemu, args.image, cpu=cpu)
            check(one(report, "check_processor") == "-1", f"{cpu} accepted")
            check(one(report, "cpu_level") == level, f"{cpu}: level {report.get('cpu_level')}")
            check(message in text, f"{cpu}: message missing:\n{text}")
            check("e820_count" not in report, f"{cpu}: probed after a refusal")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
