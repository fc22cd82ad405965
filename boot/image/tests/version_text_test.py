#!/usr/bin/env python3
"""The version text names the kernel proper its image carries: the stand-in's
image says so, an image around another kernel names that kernel's file, cut
to the text's 127 bytes when the name is longer, never inside a UTF-8
character, and the image reader prints it in UTF-8. The text's room is one
size, so the real-mode parts differ in nothing but the text. The cut itself
is checked on a table of texts."""
import argparse
import os
import subprocess
import sys

READER_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "image_reader")
sys.path.insert(0, READER_DIR)
import bootimage  # noqa: E402

EXPECTED = {
    "stand-in": "kernel-proper stand-in (bootimage build)",
    "own kernel": "kernel proper own_kernel.elf (bootimage build)",
    # 127 bytes of "kernel proper own kernel \"quoted\" under ... end.elf (bootimage build)"
    "long name": ('kernel proper own kernel "quoted" under a file name so long that the version text, '
                  'with room for 127 bytes, cuts it off before '),
    # 125 bytes: the 127th would be the second of the 3-byte "€" that follows.
    "UTF-8 name": "kernel proper kérnel named in UTF-8 (ü, €), so long that the 127-byte version text would end "
                  "inside the 3-byte character ",
}

# (text, byte limit, the start of the text the room keeps)
CUTS = [
    (b"kernel", 6, b"kernel"),
    (b"kernel", 3, b"ker"),
    ("ké".encode(), 2, b"k"),
    ("ké".encode(), 3, "ké".encode()),
    ("kéx".encode(), 3, "ké".encode()),
    ("k€x".encode(), 2, b"k"),
    ("k€x".encode(), 3, b"k"),
    ("k€x".encode(), 4, "k€".encode()),
    ("k\U0001D11Ex".encode(), 2, b"k"),
    ("k\U0001D11Ex".encode(), 3, b"k"),
    ("k\U0001D11Ex".encode(), 4, b"k"),
    ("k\U0001D11Ex".encode(), 5, "k\U0001D11E".encode()),
    ("€€".encode(), 2, b""),
    # Bytes that are not UTF-8 are cut where they stand.
    (b"ab\x80\x80", 3, b"ab\x80"),
    (b"a\xe2bc", 2, b"a\xe2"),
    (b"\xc3\xa9\x80", 2, b"\xc3\xa9"),
    (b"a\xff\x80", 2, b"a\xff"),
]


def real_mode_part_without_text(image):
    text_at = 0x200 + image.header["version_string_offset"]
    part = bytearray(image.data[bootimage.HEADER_END:image.real_mode_size])
    start = text_at - bootimage.HEADER_END
    part[start:start + len(image.version_bytes()) + 1] = bytes(len(image.version_bytes()) + 1)
    return bytes(part)


def cut_failures(cmake, script):
    failures = []
    for text, limit, expected in CUTS:
        result = subprocess.run([cmake, b"-DTEXT=" + text, "-DLIMIT=%d" % limit, "-P", script],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0 or result.stderr != expected + b"\n":
            failures.append("%r cut to %d bytes: exit %d, %r, expected %r" % (
                text, limit, result.returncode, result.stderr, expected))
    return failures


def main():
    parser = argparse.ArgumentParser()
    for option in ["--stand-in-image", "--own-kernel-image", "--long-named-image", "--utf8-named-image", "--cmake",
                   "--cut-script"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    paths = {"stand-in": args.stand_in_image, "own kernel": args.own_kernel_image,
             "long name": args.long_named_image, "UTF-8 name": args.utf8_named_image}
    images = {}
    for what, path in paths.items():
        with open(path, "rb") as f:
            images[what] = bootimage.Image(f.read())

    failures = []
    for what, image in images.items():
        if image.version_text() != EXPECTED[what]:
            failures.append("%s: version text %r, expected %r" % (what, image.version_text(), EXPECTED[what]))
        if real_mode_part_without_text(image) != real_mode_part_without_text(images["stand-in"]):
            failures.append("%s: the real-mode part differs from the stand-in's beyond the version text" % what)
    printed = subprocess.run([os.path.join(READER_DIR, "bootimage.py"), paths["UTF-8 name"]],
                             stdout=subprocess.PIPE, check=True).stdout
    line = ("version text         " + EXPECTED["UTF-8 name"]).encode("utf-8")
    if line not in printed.splitlines():
        failures.append("UTF-8 name: the reader printed %r, not the line %r" % (printed, line))
    failures += cut_failures(args.cmake, args.cut_script)
    for f in failures:
        print("FAIL:", f)
    print("%d checks, %d failed" % (2 * len(images) + 1 + len(CUTS), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
