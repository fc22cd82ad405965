#!/usr/bin/env python3
"""The version text names the kernel proper its image carries: the stand-in's
image says so, an image around another kernel names that kernel's file, cut
to the text's 127 bytes when the name is longer. The text's room is one size,
so the real-mode parts differ in nothing but the text."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools",
                                "image_reader"))
import bootimage  # noqa: E402

EXPECTED = {
    "stand-in": "kernel-proper stand-in (bootimage build)",
    "own kernel": "kernel proper own_kernel.elf (bootimage build)",
    # 127 bytes of "kernel proper own kernel \"quoted\" under ... end.elf (bootimage build)"
    "long name": ('kernel proper own kernel "quoted" under a file name so long that the version text, '
                  'with room for 127 bytes, cuts it off before '),
}


def real_mode_part_without_text(image):
    text_at = 0x200 + image.header["version_string_offset"]
    part = bytearray(image.data[bootimage.HEADER_END:image.real_mode_size])
    start = text_at - bootimage.HEADER_END
    part[start:start + len(image.version_text()) + 1] = bytes(len(image.version_text()) + 1)
    return bytes(part)


def main():
    parser = argparse.ArgumentParser()
    for option in ["--stand-in-image", "--own-kernel-image", "--long-named-image"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    images = {}
    for what, path in [("stand-in", args.stand_in_image), ("own kernel", args.own_kernel_image),
                       ("long name", args.long_named_image)]:
        with open(path, "rb") as f:
            images[what] = bootimage.Image(f.read())

    failures = []
    for what, image in images.items():
        if image.version_text() != EXPECTED[what]:
            failures.append("%s: version text %r, expected %r" % (what, image.version_text(), EXPECTED[what]))
        if real_mode_part_without_text(image) != real_mode_part_without_text(images["stand-in"]):
            failures.append("%s: the real-mode part differs from the stand-in's beyond the version text" % what)
    for f in failures:
        print("FAIL:", f)
    print("%d checks, %d failed" % (2 * len(images), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
