#!/usr/bin/env python3
"""check_reader_errors.py IMAGE OTHER_FILE

Runs bootimage.py as users do (the file itself, by its #! line) on the built
image, on files made from it that are cut, grown or damaged, and on a file
that is no image: the whole image is printed with exit status 0, every other
file is named with what is wrong and exit status 1."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bootimage.py")


def with_crc(data):
    """The bytes with their CRC trailer made to hold again, so that only the
    damage under test is wrong."""
    return data[:-4] + struct.pack("<I", ~zlib.crc32(data[:-4]) & 0xFFFFFFFF)


def patched(data, at, new):
    return data[:at] + new + data[at + len(new):]


def damaged_files(image):
    part = (1 + image[0x1F1]) * 512
    payload_offset, = struct.unpack_from("<I", image, 0x248)
    paragraphs, = struct.unpack_from("<I", image, 0x1F4)
    e_lfanew, = struct.unpack_from("<I", image, 0x3C)
    flipped = bytes([image[part + payload_offset + 100] ^ 0x01])
    # (what, bytes, text the message must hold)
    return [
        ("empty", b"", "0 bytes: too short for a boot-protocol header"),
        ("cut inside the header", image[:0x200], "512 bytes: too short for a boot-protocol header"),
        ("real-mode part only", image[:part], "truncated"),
        ("last sector missing", image[:-512], "truncated"),
        ("one byte more", image + b"\0", "trailing bytes"),
        ("text file", b"no boot image here\n" * 64, "header magic at 0x202"),
        ("header magic changed", with_crc(patched(image, 0x202, b"HdrT")), "header magic at 0x202 is b'HdrT'"),
        ("MZ magic changed", with_crc(patched(image, 0, b"ZM")), "no MZ header"),
        ("PE signature changed", with_crc(patched(image, e_lfanew, b"PX\0\0")), "PE signature"),
        ("PE offset beyond the file", with_crc(patched(image, 0x3C, struct.pack("<I", len(image)))),
         "PE headers at 0x%x" % len(image)),
        ("32-bit part longer than the file", with_crc(patched(image, 0x1F4, struct.pack("<I", paragraphs + 1))),
         "truncated"),
        ("payload beyond the 32-bit part", with_crc(patched(image, 0x24C, struct.pack("<I", paragraphs * 16))),
         "payload at 32-bit part offset"),
        ("payload byte changed", patched(image, part + payload_offset + 100, flipped), "CRC-32 does not hold"),
        ("CRC trailer changed", image[:-1] + bytes([image[-1] ^ 0x80]), "CRC-32 does not hold"),
    ]


def run(*args):
    return subprocess.run([READER, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def main():
    image_path, other_path = sys.argv[1:]
    with open(image_path, "rb") as f:
        image = f.read()
    failures = []

    result = run(image_path)
    if result.returncode != 0 or not result.stdout.startswith("file size"):
        failures.append("the built image: exit %d, %r" % (result.returncode, result.stderr))
    result = run("--help")
    if result.returncode != 0 or not result.stdout.startswith("usage: bootimage.py") or result.stderr:
        failures.append("--help: exit %d, %r" % (result.returncode, result.stderr))

    with tempfile.TemporaryDirectory(prefix="reader-") as workdir:
        cases = [
            ("missing file", os.path.join(workdir, "missing"), "No such file or directory"),
            ("ELF file", other_path, "not a boot-protocol image"),
        ]
        for i, (what, data, expected) in enumerate(damaged_files(image)):
            path = os.path.join(workdir, "damaged%d" % i)
            with open(path, "wb") as f:
                f.write(data)
            cases.append((what, path, expected))
        for what, path, expected in cases:
            result = run(path)
            prefix = "bootimage.py: %s: " % path
            if (result.returncode != 1 or result.stdout or not result.stderr.startswith(prefix)
                    or expected not in result.stderr or "Traceback" in result.stderr):
                failures.append("%s: exit %d, %r; expected %r" % (what, result.returncode, result.stderr, expected))

    for f in failures:
        print("FAIL:", f)
    total = 2 + len(cases)
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
