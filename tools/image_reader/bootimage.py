#!/usr/bin/env python3
r"""Prints the headers of a boot image (build/bootimage) after checking that
the file is one: boot-protocol header and boot signature, PE32 headers of an
i386 image whose sections map the file, parts and payload within the file,
the payload's XZ stream magic, the header extension's magic, the hand-over
and PE entries within the 32-bit part's code, and the CRC-32 trailer. A
damaged file is named with what is wrong, and the exit status is 1. No more
of the file is read than the image its headers describe, with a certificate
table after it, and a byte: a longer file, a device or a pipe that does not
end is named at once. The version text is printed as UTF-8, a byte that is
not UTF-8 and a control character escaped as its bytes (\xff, \x1b,
\xc2\x9b); a backslash in the text prints as it is. Output that cannot be
written (a full disk) is named, exit status 1; a pipe whose reader has gone
ends the reader by SIGPIPE, as it ends any filter.

An image signed for Secure Boot (e.g. by sbsign) carries its signature in a
PE certificate table after the image, whose entries are PKCS#7 signed data
of revision 2.0. It is named, and the image before it is checked as usual;
the signer rewrote the PE checksum and the certificate table entry, which
the CRC-32 trailer covers, so these are read as the builder writes them
(zero) for the trailer. The PE checksum the signer wrote, over the whole
file, is checked too (the builder's zero means none)."""
# An independent reader of the image file, written from the public PE/COFF
# layout and the boot-protocol header layout; the image builder's own structs
# are not used. Tests import it.
import argparse
import array
import errno
import math
import os
import re
import signal
import stat
import struct
import sys
import zlib

HEADER_END = 0x26C
PROTOCOL_HEADER_START = 0x1F1
MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
CERTIFICATE_TABLE_DIRECTORY = 4
CERTIFICATE_REVISION = 0x0200
CERTIFICATE_TYPE_PKCS7 = 0x0002
XZ_MAGIC = b"\xfd7zXZ\0"
BOOT_SIGNATURE = 0xAA55
EXTENSION_MAGIC = b"BtEx"
READ_STEP = 1 << 20

# (name, offset, struct format) of the protocol_header fields, at image offsets.
PROTOCOL_HEADER_FIELDS = [
    ("setup_sector_count", 0x1F1, "B"),
    ("root_readonly", 0x1F2, "H"),
    ("protected_paragraphs", 0x1F4, "I"),
    ("ram_size_legacy", 0x1F8, "H"),
    ("video_mode", 0x1FA, "H"),
    ("root_device", 0x1FC, "H"),
    ("boot_signature", 0x1FE, "H"),
    ("entry_jump", 0x200, "2s"),
    ("header_magic", 0x202, "4s"),
    ("protocol_version", 0x206, "H"),
    ("loader_hook", 0x208, "I"),
    ("legacy_load_segment", 0x20C, "H"),
    ("version_string_offset", 0x20E, "H"),
    ("loader_type", 0x210, "B"),
    ("load_flags", 0x211, "B"),
    ("legacy_move_size", 0x212, "H"),
    ("entry32_address", 0x214, "I"),
    ("initrd_address", 0x218, "I"),
    ("initrd_size", 0x21C, "I"),
    ("legacy_kludge", 0x220, "I"),
    ("heap_end_offset", 0x224, "H"),
    ("loader_version_ext", 0x226, "B"),
    ("loader_type_ext", 0x227, "B"),
    ("command_line_address", 0x228, "I"),
    ("initrd_max_address", 0x22C, "I"),
    ("load_alignment", 0x230, "I"),
    ("relocatable", 0x234, "B"),
    ("min_alignment_log2", 0x235, "B"),
    ("extended_load_flags", 0x236, "H"),
    ("command_line_max", 0x238, "I"),
    ("platform_type", 0x23C, "I"),
    ("platform_data", 0x240, "Q"),
    ("payload_offset", 0x248, "I"),
    ("payload_length", 0x24C, "I"),
    ("setup_data_head", 0x250, "Q"),
    ("preferred_load_address", 0x258, "Q"),
    ("working_size", 0x260, "I"),
    ("efi_handover_offset", 0x264, "I"),
    ("header_extension_offset", 0x268, "I"),
]

COFF_FIELDS = ["Machine", "NumberOfSections", "TimeDateStamp", "PointerToSymbolTable",
               "NumberOfSymbols", "SizeOfOptionalHeader", "Characteristics"]
OPTIONAL_FIELDS = [
    ("Magic", "H"), ("MajorLinkerVersion", "B"), ("MinorLinkerVersion", "B"), ("SizeOfCode", "I"),
    ("SizeOfInitializedData", "I"), ("SizeOfUninitializedData", "I"), ("AddressOfEntryPoint", "I"),
    ("BaseOfCode", "I"), ("BaseOfData", "I"), ("ImageBase", "I"), ("SectionAlignment", "I"),
    ("FileAlignment", "I"), ("MajorOperatingSystemVersion", "H"), ("MinorOperatingSystemVersion", "H"),
    ("MajorImageVersion", "H"), ("MinorImageVersion", "H"), ("MajorSubsystemVersion", "H"),
    ("MinorSubsystemVersion", "H"), ("Win32VersionValue", "I"), ("SizeOfImage", "I"),
    ("SizeOfHeaders", "I"), ("CheckSum", "I"), ("Subsystem", "H"), ("DllCharacteristics", "H"),
    ("SizeOfStackReserve", "I"), ("SizeOfStackCommit", "I"), ("SizeOfHeapReserve", "I"),
    ("SizeOfHeapCommit", "I"), ("LoaderFlags", "I"), ("NumberOfRvaAndSizes", "I"),
]
OPTIONAL_HEADER_SIZE = struct.calcsize("<" + "".join(fmt for _, fmt in OPTIONAL_FIELDS))
SECTION_FIELDS = ["VirtualSize", "VirtualAddress", "SizeOfRawData", "PointerToRawData",
                  "PointerToRelocations", "PointerToLinenumbers", "NumberOfRelocations",
                  "NumberOfLinenumbers", "Characteristics"]


class ImageError(ValueError):
    """The file is not a whole, undamaged boot image."""


def protocol_header(data):
    """The boot-protocol header's fields, by name, from the file's first
    bytes."""
    if len(data) < HEADER_END:
        raise ImageError("%d bytes: too short for a boot-protocol header (ends at 0x%x)" % (len(data), HEADER_END))
    header = {name: struct.unpack_from("<" + fmt, data, at)[0] for name, at, fmt in PROTOCOL_HEADER_FIELDS}
    if header["header_magic"] != b"HdrS":
        raise ImageError("header magic at 0x202 is %r, not 'HdrS': not a boot-protocol image" % header["header_magic"])
    if header["boot_signature"] != BOOT_SIGNATURE:
        raise ImageError("boot signature at 0x1fe is 0x%x, not 0x%x" % (header["boot_signature"], BOOT_SIGNATURE))
    return header


class Image:
    def __init__(self, data, file_size=None):
        """DATA: the file's bytes, or its first ones where read_image stopped
        early, FILE_SIZE then the file's size, math.inf where that is not
        known (a pipe)."""
        self.data = data
        self.file_size = len(data) if file_size is None else file_size
        self.header = protocol_header(data)
        self._read_pe_headers()
        self.signature = self._certificate_table()
        self.image_end = self.signature[0] if self.signature else self.file_size
        expected_size = self.described_size
        if self.image_end != expected_size:
            raise ImageError("%s%s, but the header describes 0x%x (setup sectors and 32-bit part): %s" % (
                "0x%x bytes" % self.image_end if self.signature else self._bytes_from(0),
                " before the signature" if self.signature else "", expected_size,
                "truncated" if self.image_end < expected_size else "trailing bytes"))
        self._check_sections()
        self._check_within_part("payload", self.header["payload_offset"], self.header["payload_length"])
        if self.header["payload_length"] < 4:
            raise ImageError("payload of %d bytes has no length trailer" % self.header["payload_length"])
        stream_start = self.payload()[:len(XZ_MAGIC)]
        if stream_start != XZ_MAGIC:
            raise ImageError("payload at 32-bit part offset 0x%x begins with %s, not with the XZ stream magic %s" % (
                self.header["payload_offset"], stream_start.hex(" "), XZ_MAGIC.hex(" ")))
        self._check_within_part("header extension", self.header["header_extension_offset"], 16)
        if self.header_extension()[0] != EXTENSION_MAGIC:
            raise ImageError("header extension at 32-bit part offset 0x%x begins with %r, not with %r" % (
                self.header["header_extension_offset"], self.header_extension()[0], EXTENSION_MAGIC))
        self._check_entries()
        if 0x200 + self.header["version_string_offset"] >= self.real_mode_size:
            raise ImageError("version text offset 0x%x: outside the real-mode part" %
                             self.header["version_string_offset"])
        if b"\0" not in data[0x200 + self.header["version_string_offset"]:self.real_mode_size]:
            raise ImageError("version text has no end within the real-mode part")
        built = self.as_built()
        if zlib.crc32(built) != 0xFFFFFFFF:
            raise ImageError("CRC-32 does not hold%s: trailer 0x%08x, the bytes before it call for 0x%08x: damaged" % (
                " with the PE checksum and certificate table entry as built (zero)" if self.signature else "",
                self.crc_trailer(), ~zlib.crc32(built[:-4]) & 0xFFFFFFFF))
        # The builder leaves the PE checksum zero, unset; a signer writes it.
        if self.optional["CheckSum"] and self.optional["CheckSum"] != self.pe_checksum():
            raise ImageError("PE checksum 0x%08x, the file calls for 0x%08x: damaged" % (
                self.optional["CheckSum"], self.pe_checksum()))

    def _need(self, at, length, what):
        if at + length > len(self.data):
            raise ImageError("%s at 0x%x (0x%x bytes): beyond the end of the %s" % (
                what, at, length, "file" if at + length > self.file_size else
                "image the header describes (0x%x bytes), where reading stopped" % self.described_size))

    def _bytes_from(self, at):
        """How many bytes the file holds from AT on."""
        if self.file_size == math.inf:
            return "0x%x or more bytes" % (len(self.data) - at)
        return "0x%x bytes" % (self.file_size - at)

    def _check_within_part(self, what, offset, length):
        if offset + length > self.header["protected_paragraphs"] * 16:
            raise ImageError("%s at 32-bit part offset 0x%x (0x%x bytes): outside the 32-bit part" % (
                what, offset, length))

    def _read_pe_headers(self):
        data = self.data
        if data[0:2] != b"MZ":
            raise ImageError("no MZ header at 0: not a PE image")
        self.e_lfanew = struct.unpack_from("<I", data, 0x3C)[0]
        at = self.e_lfanew
        self._need(at, 24 + OPTIONAL_HEADER_SIZE, "PE headers")
        self.pe_signature = data[at:at + 4]
        if self.pe_signature != b"PE\0\0":
            raise ImageError("PE signature at 0x%x is %r, not 'PE\\0\\0'" % (at, self.pe_signature))
        self.coff = dict(zip(COFF_FIELDS, struct.unpack_from("<HHIIIHH", data, at + 4)))
        if self.coff["Machine"] != MACHINE_I386:
            raise ImageError("PE machine 0x%x, not 0x%x (i386)" % (self.coff["Machine"], MACHINE_I386))
        at += 24
        self.optional_header_offset = at
        magic, = struct.unpack_from("<H", data, at)
        if magic != PE32_MAGIC:
            raise ImageError("PE optional header magic 0x%x, not 0x%x (PE32)" % (magic, PE32_MAGIC))
        self.optional = {}
        self.optional_field_offsets = {}
        for name, fmt in OPTIONAL_FIELDS:
            self.optional[name] = struct.unpack_from("<" + fmt, data, at)[0]
            self.optional_field_offsets[name] = at
            at += struct.calcsize(fmt)
        self.directories_offset = at
        table_start = self.optional_header_offset + self.coff["SizeOfOptionalHeader"]
        if self.coff["NumberOfSections"] == 0:
            raise ImageError("no PE sections")
        # The section table shares the first sector with the boot-protocol header.
        table_end = table_start + 40 * self.coff["NumberOfSections"]
        if table_end > PROTOCOL_HEADER_START:
            raise ImageError("%d PE section headers at 0x%x run to 0x%x, into the boot-protocol header at 0x%x" % (
                self.coff["NumberOfSections"], table_start, table_end, PROTOCOL_HEADER_START))
        directories_end = at + 8 * self.optional["NumberOfRvaAndSizes"]
        if directories_end > table_start:
            raise ImageError("%d PE data directories run to 0x%x, beyond the optional header (0x%x bytes at 0x%x)" % (
                self.optional["NumberOfRvaAndSizes"], directories_end, self.coff["SizeOfOptionalHeader"],
                self.optional_header_offset))
        self.directories = [struct.unpack_from("<II", data, at + 8 * i)
                            for i in range(self.optional["NumberOfRvaAndSizes"])]
        at = table_start
        self.sections = []
        for i in range(self.coff["NumberOfSections"]):
            name = shown(data[at:at + 8].rstrip(b"\0"), "ascii")
            values = struct.unpack_from("<IIIIIIHHI", data, at + 8)
            self.sections.append(dict(Name=name, **dict(zip(SECTION_FIELDS, values))))
            at += 40
        self.section_headers_end = at

    def _certificate_table(self):
        """(file offset, size) of the PE certificate table, None when the
        image is not signed. Its entries (u32 length, u16 revision, u16 type,
        then the certificate) stand on 8-byte boundaries; a signer's verifier
        reads only revision 2.0 entries of PKCS#7 signed data."""
        if len(self.directories) <= CERTIFICATE_TABLE_DIRECTORY:
            return None
        offset, size = self.directories[CERTIFICATE_TABLE_DIRECTORY]
        if size == 0:
            return None
        self._need(offset, size, "certificate table")
        if offset + size != self.file_size:
            raise ImageError("%s after the certificate table at 0x%x (0x%x bytes): trailing bytes" % (
                self._bytes_from(offset + size), offset, size))
        at = offset
        while at < offset + size:
            if offset + size - at < 8:
                raise ImageError("certificate table at 0x%x (0x%x bytes) ends 0x%x bytes after its last entry, "
                                 "too few for another entry's header" % (offset, size, offset + size - at))
            length, revision, kind = struct.unpack_from("<IHH", self.data, at)
            if length < 8 or at + length > offset + size:
                raise ImageError("certificate entry at 0x%x of 0x%x bytes: outside the certificate table at 0x%x "
                                 "(0x%x bytes)" % (at, length, offset, size))
            if revision != CERTIFICATE_REVISION:
                raise ImageError("certificate entry at 0x%x has revision 0x%04x, not 0x%04x" % (
                    at, revision, CERTIFICATE_REVISION))
            if kind != CERTIFICATE_TYPE_PKCS7:
                raise ImageError("certificate entry at 0x%x has type 0x%04x, not 0x%04x (PKCS#7 signed data)" % (
                    at, kind, CERTIFICATE_TYPE_PKCS7))
            at += (length + 7) & ~7
        return offset, size

    def _check_entries(self):
        """The hand-over and PE entries lie in the 32-bit part's code: the PE
        code range (BaseOfCode, SizeOfCode), which lies in the 32-bit part,
        less the payload. Image relative addresses are file offsets."""
        part_start, part_end = self.real_mode_size, self.image_end
        code_start = self.optional["BaseOfCode"]
        code_end = code_start + self.optional["SizeOfCode"]
        if code_start < part_start or code_end > part_end:
            raise ImageError("PE code at 0x%x to 0x%x: outside the 32-bit part at 0x%x to 0x%x" % (
                code_start, code_end, part_start, part_end))
        payload_start = part_start + self.header["payload_offset"]
        payload_end = payload_start + self.header["payload_length"]
        handover = self.header["efi_handover_offset"]
        for what, at in [("hand-over entry at 32-bit part offset 0x%x (0x%x)" % (handover, part_start + handover),
                          part_start + handover),
                         ("PE entry point 0x%x" % self.optional["AddressOfEntryPoint"],
                          self.optional["AddressOfEntryPoint"])]:
            if not code_start <= at < code_end:
                raise ImageError("%s: outside the PE code at 0x%x to 0x%x" % (what, code_start, code_end))
            if payload_start <= at < payload_end:
                raise ImageError("%s: inside the payload at 0x%x to 0x%x" % (what, payload_start, payload_end))

    def _check_sections(self):
        """The sections map the file one to one, from the end of the headers
        to the end of the image."""
        end = self.optional["SizeOfHeaders"]
        for number, s in enumerate(self.sections, 1):
            start = s["PointerToRawData"]
            if start + s["SizeOfRawData"] > self.image_end:
                raise ImageError("PE section %d (%s): file bytes 0x%x to 0x%x, beyond the end of the image at 0x%x" % (
                    number, s["Name"], start, start + s["SizeOfRawData"], self.image_end))
            if start != end:
                raise ImageError("PE section %d (%s): file bytes begin at 0x%x, not at 0x%x where the %s end" % (
                    number, s["Name"], start, end,
                    "headers" if end == self.optional["SizeOfHeaders"] else "sections before"))
            end = start + s["SizeOfRawData"]
        if end != self.image_end:
            raise ImageError("%d PE sections end at 0x%x, not at the end of the image at 0x%x" % (
                len(self.sections), end, self.image_end))

    @property
    def real_mode_size(self):
        return (1 + self.header["setup_sector_count"]) * 512

    @property
    def described_size(self):
        """The real-mode and 32-bit parts' size, before any signature."""
        return self.real_mode_size + self.header["protected_paragraphs"] * 16

    def part(self, offset, length):
        """Bytes at a 32-bit part offset."""
        at = self.real_mode_size + offset
        return self.data[at:at + length]

    def u32_in_part(self, offset):
        return struct.unpack("<I", self.part(offset, 4))[0]

    def payload(self):
        return self.part(self.header["payload_offset"], self.header["payload_length"])

    def version_bytes(self):
        at = 0x200 + self.header["version_string_offset"]
        return self.data[at:self.data.index(b"\0", at)]

    def version_text(self):
        return self.version_bytes().decode("utf-8", "backslashreplace")

    def header_extension(self):
        return struct.unpack("<4sIII", self.part(self.header["header_extension_offset"], 16))

    def as_built(self):
        """The image without its signature, and with the fields a signer
        rewrites, the PE checksum and the certificate table entry, as the
        builder writes them: zero. The CRC-32 trailer covers these bytes."""
        if not self.signature:
            return self.data
        built = bytearray(self.data[:self.image_end])
        checksum_at = self.optional_field_offsets["CheckSum"]
        built[checksum_at:checksum_at + 4] = bytes(4)
        entry_at = self.directories_offset + 8 * CERTIFICATE_TABLE_DIRECTORY
        built[entry_at:entry_at + 8] = bytes(8)
        return bytes(built)

    def pe_checksum(self):
        """The PE checksum of the file: its 16-bit words (the last byte of an
        odd length padded with zero), the CheckSum field taken as zero, summed
        with each carry out of 16 bits added back in, plus the length."""
        at = self.optional_field_offsets["CheckSum"]
        data = bytearray(self.data[:at]) + bytes(4) + self.data[at + 4:] + bytes(len(self.data) % 2)
        words = array.array("H", data)
        if sys.byteorder == "big":
            words.byteswap()
        total = sum(words)
        while total > 0xFFFF:
            total = (total & 0xFFFF) + (total >> 16)
        return (total + len(self.data)) & 0xFFFFFFFF

    def crc_trailer(self):
        return struct.unpack_from("<I", self.data, self.image_end - 4)[0]


def read_image(f):
    """(bytes, file size) for Image: the file's first bytes up to the end of
    the image its headers describe, or of a certificate table there that ends
    later, and a byte more to show trailing bytes; a longer file, a device or
    a pipe is read no further, nor one whose header is not a boot-protocol
    header (ImageError). The format describes no image past 0x20000 +
    0xffffffff0 bytes (255 setup sectors and 2^32 - 1 paragraphs), nor a
    certificate table past 2^33 bytes, which bounds what is read. The file
    size is None where all of the file was read."""
    def more(data, end):
        while len(data) < end:
            step = f.read(min(end - len(data), READ_STEP))
            if not step:
                break
            data += step
        return data

    data = more(bytearray(), HEADER_END)
    header = protocol_header(bytes(data))
    end = (1 + header["setup_sector_count"]) * 512 + header["protected_paragraphs"] * 16
    data = more(data, end)
    # The directories follow the optional header's last field, their number.
    directories = struct.unpack_from("<I", data, 0x3C)[0] + 24 + OPTIONAL_HEADER_SIZE
    entry = directories + 8 * CERTIFICATE_TABLE_DIRECTORY
    if entry + 8 <= len(data) and struct.unpack_from("<I", data, directories - 4)[0] > CERTIFICATE_TABLE_DIRECTORY:
        offset, size = struct.unpack_from("<II", data, entry)
        if size:
            end = max(end, offset + size)
    data = more(data, end + 1)
    if len(data) <= end:
        return bytes(data), None
    status = os.fstat(f.fileno())
    known = stat.S_ISREG(status.st_mode) and status.st_size >= len(data)
    return bytes(data), status.st_size if known else math.inf


def shown(raw, encoding="utf-8"):
    """The bytes as text to print: a byte not in the encoding and a control
    character (C0, DEL, C1), which could move the cursor or begin a line that
    looks like the reader's own, shown as its bytes (\\xff, \\x1b, \\xc2\\x9b),
    so that each escape stands for a byte of the file."""
    return re.sub("[\x00-\x1f\x7f-\x9f]", lambda m: "".join("\\x%02x" % b for b in m.group().encode(encoding)),
                  raw.decode(encoding, "backslashreplace"))


def summary(image):
    h = image.header
    lines = [
        "file size            0x%x" % len(image.data),
        "header               %s, protocol %d.%02d" % (h["header_magic"].decode("latin-1"),
                                                      h["protocol_version"] >> 8, h["protocol_version"] & 0xFF),
        "version text         %s" % shown(image.version_bytes()),
        "setup sectors        %d (32-bit part at 0x%x)" % (h["setup_sector_count"], image.real_mode_size),
        "32-bit part          0x%x bytes" % (h["protected_paragraphs"] * 16),
        "payload              offset 0x%x, length 0x%x, decoded 0x%x" % (
            h["payload_offset"], h["payload_length"], struct.unpack("<I", image.payload()[-4:])[0]),
        "working size         0x%x" % h["working_size"],
        "preferred load       0x%x, alignment 0x%x" % (h["preferred_load_address"], h["load_alignment"]),
        "hand-over entry      0x%x" % h["efi_handover_offset"],
        "header extension     0x%x %s" % (h["header_extension_offset"], image.header_extension()[0].decode("latin-1")),
        "PE entry point       0x%x, image size 0x%x, subsystem %d" % (
            image.optional["AddressOfEntryPoint"], image.optional["SizeOfImage"], image.optional["Subsystem"]),
    ]
    for s in image.sections:
        lines.append("PE section %-8s   address 0x%x, size 0x%x, file 0x%x" % (
            s["Name"], s["VirtualAddress"], s["VirtualSize"], s["SizeOfRawData"]))
    if image.signature:
        lines.append("signature            0x%x bytes at offset 0x%x (PE certificate table)" % (
            image.signature[1], image.signature[0]))
        lines.append("CRC trailer          0x%08x (with the PE checksum and certificate table entry as built)" %
                     image.crc_trailer())
    else:
        lines.append("CRC trailer          0x%08x" % image.crc_trailer())
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("image", help="the boot image file, e.g. build/bootimage")
    args = parser.parse_args()
    try:
        with open(args.image, "rb") as f:
            image = Image(*read_image(f))
    except (OSError, ImageError) as e:
        sys.exit("%s: %s: %s" % (parser.prog, args.image, e.strerror if isinstance(e, OSError) else e))
    except MemoryError:
        sys.exit("%s: %s: the image its headers describe does not fit in memory" % (parser.prog, args.image))
    if sys.stdout is None:
        sys.exit("%s: standard output: %s" % (parser.prog, os.strerror(errno.EBADF)))
    # A reader of the output that stops early ends this one as it ends any
    # filter, by SIGPIPE: quietly, and the shell sees why.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        sys.stdout.reconfigure(encoding="utf-8")
        print(summary(image))
        sys.stdout.flush()
    except OSError as e:
        # Python flushes stdout once more at exit; leave it nothing to fail on.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit("%s: standard output: %s" % (parser.prog, e.strerror))


if __name__ == "__main__":
    main()
