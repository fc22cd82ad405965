#!/usr/bin/env python3
"""check_reader_errors.py IMAGE OTHER_FILE OPENSSL SBSIGN

Runs bootimage.py as users do (the file itself, by its #! line) on the built
image, on a copy signed with sbsign (a throwaway key made with openssl), on
files made from them that are cut, grown or damaged, and on a file that is no
image: the whole image is printed with exit status 0, the signed one with its
signature (also with its PE checksum unset, zero), every other file is named
with what is wrong and exit status 1, and so is output that cannot be
written, but to a pipe nobody reads (SIGPIPE). Devices, pipes and files
longer than the image are read no further than the image its headers
describe. Version texts are printed in UTF-8, control characters in them and
in section names shown as their bytes. The reader, imported, also meets a
copy damaged at each byte of its headers and signed copies with their
certificate table damaged, grown or cut, raising nothing but its own error
on them."""
import itertools
import os
import re
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bootimage.py")
# Address space for the reader run on files it must not read whole: far more than it needs.
READER_MEMORY = 1 << 30


def with_crc(data):
    """The bytes with their CRC trailer made to hold again, so that only the
    damage under test is wrong."""
    return data[:-4] + struct.pack("<I", ~zlib.crc32(data[:-4]) & 0xFFFFFFFF)


def patched(data, at, new):
    return data[:at] + new + data[at + len(new):]


def tool(*args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s: exit %d, %s" % (" ".join(args), result.returncode, result.stderr))


def signed_copy(image_path, openssl, sbsign, workdir):
    """The image signed as for Secure Boot, with a key made for this run."""
    key, certificate = os.path.join(workdir, "key.pem"), os.path.join(workdir, "certificate.pem")
    signed = os.path.join(workdir, "signed")
    tool(openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=image reader test", "-days", "1",
         "-keyout", key, "-out", certificate)
    tool(sbsign, "--key", key, "--cert", certificate, "--output", signed, image_path)
    with open(signed, "rb") as f:
        return f.read()


def certificate_table_entry(image):
    """File offset of the PE certificate table's data directory entry."""
    e_lfanew, = struct.unpack_from("<I", image, 0x3C)
    return e_lfanew + 24 + 96 + 8 * 4


def pe_checksum_at(image):
    e_lfanew, = struct.unpack_from("<I", image, 0x3C)
    return e_lfanew + 24 + 64


def flipped(data, at, bits):
    return patched(data, at, bytes([data[at] ^ bits]))


def crc_failure(built, qualifier=""):
    """The reader's words for an image whose bytes as built do not hold their
    CRC-32 trailer."""
    return "CRC-32 does not hold%s: trailer 0x%08x, the bytes before it call for 0x%08x: damaged" % (
        qualifier, struct.unpack_from("<I", built, len(built) - 4)[0], ~zlib.crc32(built[:-4]) & 0xFFFFFFFF)


def as_built(signed, image_size):
    """The signed image's bytes before its certificate table, with the PE
    checksum and the certificate table entry zero, as the builder writes them."""
    e_lfanew, = struct.unpack_from("<I", signed, 0x3C)
    built = patched(signed[:image_size], pe_checksum_at(signed), bytes(4))
    return patched(built, certificate_table_entry(signed), bytes(8))


def with_certificate_table_longer(signed, extra):
    """The signed image with its certificate table entry EXTRA bytes longer
    than its certificates, and as many bytes appended."""
    entry = certificate_table_entry(signed)
    at, size = struct.unpack_from("<II", signed, entry)
    return patched(signed, entry, struct.pack("<II", at, size + extra)) + bytes(extra)


def damaged_files(image, signed):
    part = (1 + image[0x1F1]) * 512
    payload_offset, = struct.unpack_from("<I", image, 0x248)
    payload_length, = struct.unpack_from("<I", image, 0x24C)
    paragraphs, = struct.unpack_from("<I", image, 0x1F4)
    e_lfanew, = struct.unpack_from("<I", image, 0x3C)
    optional_header = e_lfanew + 24
    extension_offset, = struct.unpack_from("<I", image, 0x268)
    code_start, = struct.unpack_from("<I", image, optional_header + 20)
    code_end = code_start + struct.unpack_from("<I", image, optional_header + 4)[0]
    payload_range = "the payload at 0x%x to 0x%x" % (part + payload_offset, part + payload_offset + payload_length)
    first_section = e_lfanew + 24 + struct.unpack_from("<H", image, e_lfanew + 20)[0]
    third_section_at, = struct.unpack_from("<I", image, first_section + 2 * 40 + 20)
    # Damage that only the CRC-32 trailer shows: (what, file offset, bits flipped there).
    crc_damage = [("payload byte", part + payload_offset + 100, 0x01), ("CRC trailer", len(image) - 1, 0x80),
                  ("setup stage byte", 0x300, 0x01), ("PE subsystem", optional_header + 68, 0x01)]
    no_xz_magic = patched(image, part + payload_offset, b"\0")
    certificate_at, certificate_size = struct.unpack_from("<II", signed, certificate_table_entry(signed))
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
        ("boot signature 0", with_crc(patched(image, 0x1FE, bytes(2))), "boot signature at 0x1fe is 0x0, not 0xaa55"),
        ("header extension offset 0", with_crc(patched(image, 0x268, bytes(4))),
         "header extension at 32-bit part offset 0x0 begins with %r, not with b'BtEx'" % image[part:part + 4]),
        ("header extension magic changed", with_crc(patched(image, part + extension_offset, b"BtEy")),
         "header extension at 32-bit part offset 0x%x begins with b'BtEy', not with b'BtEx'" % extension_offset),
        ("hand-over entry 0xffffffff", with_crc(patched(image, 0x264, b"\xff" * 4)),
         "hand-over entry at 32-bit part offset 0xffffffff (0x%x): outside the PE code at 0x%x to 0x%x" % (
             part + 0xFFFFFFFF, code_start, code_end)),
        ("hand-over entry in the payload", with_crc(patched(image, 0x264, struct.pack("<I", payload_offset))),
         "hand-over entry at 32-bit part offset 0x%x (0x%x): inside %s" % (
             payload_offset, part + payload_offset, payload_range)),
        ("PE entry point 0xffffffff", with_crc(patched(image, optional_header + 16, b"\xff" * 4)),
         "PE entry point 0xffffffff: outside the PE code at 0x%x to 0x%x" % (code_start, code_end)),
        ("PE entry point at the end of the code", with_crc(patched(image, optional_header + 16,
                                                                   struct.pack("<I", code_end))),
         "PE entry point 0x%x: outside the PE code" % code_end),
        ("PE entry point in the payload", with_crc(patched(image, optional_header + 16,
                                                           struct.pack("<I", part + payload_offset + 4))),
         "PE entry point 0x%x: inside %s" % (part + payload_offset + 4, payload_range)),
        ("PE code from 0", with_crc(patched(image, optional_header + 20, bytes(4))),
         "PE code at 0x0 to 0x%x: outside the 32-bit part at 0x%x" % (code_end - code_start, part)),
        ("PE machine x86-64", with_crc(patched(image, e_lfanew + 4, struct.pack("<H", 0x8664))),
         "PE machine 0x8664, not 0x14c (i386)"),
        ("PE32+ optional header", with_crc(patched(image, e_lfanew + 24, struct.pack("<H", 0x20B))),
         "PE optional header magic 0x20b, not 0x10b (PE32)"),
        ("no PE sections", with_crc(patched(image, e_lfanew + 6, struct.pack("<H", 0))), "no PE sections"),
        ("two PE sections counted of three", with_crc(patched(image, e_lfanew + 6, struct.pack("<H", 2))),
         "2 PE sections end at 0x%x, not at the end of the image at 0x%x" % (third_section_at, len(image))),
        ("four PE sections counted of three", with_crc(patched(image, e_lfanew + 6, struct.pack("<H", 4))),
         "PE section 4 (\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff): file bytes 0xffffffff"),
        ("99 PE sections", with_crc(patched(image, e_lfanew + 6, struct.pack("<H", 99))),
         "99 PE section headers at 0x%x run to 0x%x, into the boot-protocol header at 0x1f1" % (
             first_section, first_section + 99 * 40)),
        ("second PE section's file bytes moved", with_crc(patched(image, first_section + 40 + 20,
                                                                  struct.pack("<I", part + 0x200))),
         "PE section 2 (.text): file bytes begin at 0x%x, not at 0x%x" % (part + 0x200, part)),
        ("payload without the XZ magic", with_crc(no_xz_magic),
         "payload at 32-bit part offset 0x%x begins with 00 37 7a 58 5a 00, not with the XZ stream magic "
         "fd 37 7a 58 5a 00" % payload_offset),
        ("signed, bytes after the certificate table", signed + bytes(8),
         "0x8 bytes after the certificate table at 0x%x (0x%x bytes): trailing bytes" % (
             certificate_at, certificate_size)),
        ("signed, certificate table cut", signed[:-8],
         "certificate table at 0x%x (0x%x bytes): beyond the end of the file" % (certificate_at, certificate_size)),
        ("signed, certificate entry longer than the table",
         patched(signed, certificate_at, struct.pack("<I", certificate_size + 1)),
         "certificate entry at 0x%x of 0x%x bytes: outside the certificate table" % (
             certificate_at, certificate_size + 1)),
        ("signed, payload without the XZ magic", patched(signed, part + payload_offset, b"\0"),
         "not with the XZ stream magic"),
    ] + [
        # Only the PE checksum that the signer wrote covers the signature.
        ("signed, %s changed" % what, flipped(signed, at, 0x01),
         "PE checksum 0x%08x, the file calls for 0x" % struct.unpack_from("<I", flipped(signed, at, 0x01),
                                                                         pe_checksum_at(signed)))
        for what, at in [("PE checksum", pe_checksum_at(signed)), ("certificate byte", certificate_at + 0x100),
                         ("certificate table's last byte", len(signed) - 1)]
    ] + [
        # Entries a signer's verifier does not take for a signature (sbverify: "No signature table present").
        ("signed, certificate entry of %s 0x%04x" % (field, value),
         patched(signed, certificate_at + at, struct.pack("<H", value)),
         "certificate entry at 0x%x has %s 0x%04x, not 0x%04x" % (certificate_at, field, value, expected))
        for field, at, expected, values in [("revision", 4, 0x0200, (0x0100, 0x0201, 0x0002)),
                                            ("type", 6, 0x0002, (0x0001, 0x0EF1, 0x0200))]
        for value in values
    ] + [
        ("signed, certificate table entry %d bytes longer, as many appended" % extra,
         with_certificate_table_longer(signed, extra),
         "certificate table at 0x%x (0x%x bytes) ends 0x%x bytes after its last entry, too few for another "
         "entry's header" % (certificate_at, certificate_size + extra, extra))
        for extra in (1, 2, 3, 7)
    ] + [
        ("%s changed" % what, flipped(image, at, bits), crc_failure(flipped(image, at, bits)))
        for what, at, bits in crc_damage
    ] + [
        ("signed, %s changed" % what, flipped(signed, at, bits),
         crc_failure(as_built(flipped(signed, at, bits), len(image)),
                     " with the PE checksum and certificate table entry as built (zero)"))
        for what, at, bits in crc_damage
    ]


def readable_files(image):
    """(what, bytes, line the reader must print) of files that are whole
    images but for their version text, read as UTF-8, or a section name."""
    text_at = 0x200 + struct.unpack_from("<H", image, 0x20E)[0]
    text = image[text_at:image.index(b"\0", text_at)]
    e_lfanew, = struct.unpack_from("<I", image, 0x3C)
    first_section = e_lfanew + 24 + struct.unpack_from("<H", image, e_lfanew + 20)[0]
    virtual_size, address, file_size = struct.unpack_from("<III", image, first_section + 8)
    return [
        ("version text with a two-byte character", with_crc(patched(image, text_at + 1, "é".encode())),
         "version text         k\u00e9" + text[3:].decode()),
        ("version text with a byte that is not UTF-8", with_crc(patched(image, text_at, b"\xff")),
         "version text         \\xff" + text[1:].decode()),
        ("version text ending inside a character", with_crc(patched(image, text_at + len(text) - 1, b"\xc3")),
         "version text         " + text[:-1].decode() + "\\xc3"),
    ] + [
        # Control characters, which could clear the screen or forge a line of the reader's, are shown as
        # their bytes; the characters around them print as they are.
        ("version text with %s" % what, with_crc(patched(image, text_at + 1, new)),
         "version text         k" + line + text[1 + len(new):].decode())
        for what, new, line in [
            ("an escape sequence", b"\x1b[2J", "\\x1b[2J"),
            ("a forged line", b"\nCRC trailer", "\\x0aCRC trailer"),
            ("CR, TAB, unit separator and DEL", b"\r\t\x1f\x7f", "\\x0d\\x09\\x1f\\x7f"),
            ("C1 controls NEL, CSI and APC", "\u0085\u009b\u009f".encode(), "\\xc2\\x85\\xc2\\x9b\\xc2\\x9f"),
            ("a C1 control beside a byte that is not UTF-8", b"\xc2\x9b\x9b", "\\xc2\\x9b\\x9b"),
            ("printable characters next to the controls", " ~\u00a0\u00ff\u20ac\\x1b".encode(),
             " ~\u00a0\u00ff\u20ac\\x1b"),
        ]
    ] + [
        ("PE section name with an escape sequence", with_crc(patched(image, first_section, b".\x1b[2J\0\0\0")),
         "PE section .\\x1b[2J   address 0x%x, size 0x%x, file 0x%x" % (address, virtual_size, file_size)),
    ]


def unexpected_exceptions(image, signed):
    """What the reader raises, other than ImageError, on copies of the image
    damaged at each byte of its headers (CRC trailer made to hold again) and
    on signed copies whose certificate table is damaged, grown or cut."""
    sys.path.insert(0, os.path.dirname(READER))
    import bootimage
    values = [b"\0", b"\x80", b"\xff", bytes(4), b"\xff" * 4, struct.pack("<I", len(image) - 1)]
    entry = certificate_table_entry(signed)
    certificate_at, _ = struct.unpack_from("<II", signed, entry)
    table_headers = [*range(entry, entry + 8), *range(certificate_at, certificate_at + 8)]
    copies = itertools.chain(
        (with_crc(patched(image, at, value)) for at in range(bootimage.HEADER_END) for value in values),
        (patched(signed, at, value) for at in table_headers for value in values),
        (with_certificate_table_longer(signed, extra) for extra in range(17)),
        (signed[:-cut] for cut in range(1, 17)))
    found = []
    for data in copies:
        try:
            bootimage.summary(bootimage.Image(data))
        except bootimage.ImageError:
            pass
        except Exception as e:  # any other exception is the fault under test
            found.append("%s: %s" % (type(e).__name__, e))
    return sorted(set(found))


def run(*args, env=None):
    return subprocess.run([READER, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8",
                          errors="backslashreplace", env=env)


def output_failures(image_path):
    """What is wrong with the reader's ends where its output cannot be
    written: a full disk and a closed standard output are named, exit status
    1; a pipe whose reader has gone ends it by SIGPIPE, as it ends any filter.
    Never a traceback."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    failures = []
    with open("/dev/full", "wb") as full:
        cases = [
            ("output to a full disk", dict(stdout=full), 1,
             "bootimage.py: standard output: No space left on device\n"),
            ("standard output closed", dict(stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1)), 1,
             "bootimage.py: standard output: Bad file descriptor\n"),
            ("output to a pipe nobody reads", dict(stdout=write_end), -signal.SIGPIPE, ""),
        ]
        for what, how, returncode, stderr in cases:
            result = subprocess.run([READER, image_path], stderr=subprocess.PIPE, encoding="utf-8",
                                    errors="backslashreplace", **how)
            if result.returncode != returncode or result.stderr != stderr:
                failures.append("%s: exit %d, %r; expected exit %d, %r" % (
                    what, result.returncode, result.stderr, returncode, stderr))
    os.close(write_end)
    return len(cases), failures


def fed_failures(image, signed, unsigned_output, workdir):
    """What is wrong with the reader's account of files it must not read
    whole: a device and pipes that never end, and a file much longer than the
    image, each named at once (a stray read of all of it runs out of the
    memory the reader is given); of an image that comes through a pipe; and
    of an image too large for that memory."""
    sparse = os.path.join(workdir, "sparse")
    with open(sparse, "wb") as f:
        f.write(image)
        f.truncate(1 << 40)
    # The largest 32-bit part the header can describe: more than the reader is given to hold it.
    largest = os.path.join(workdir, "largest")
    with open(largest, "wb") as f:
        f.write(patched(image, 0x1F4, b"\xff" * 4))
        f.truncate((1 + image[0x1F1]) * 512 + 0xFFFFFFFF * 16)
    trailing = "bytes, but the header describes 0x%x (setup sectors and 32-bit part): trailing bytes" % len(image)
    # (what, path, bytes fed to standard input, then zeros without end or not, exit status, output)
    cases = [
        ("/dev/zero", "/dev/zero", None, False, 1,
         "bootimage.py: /dev/zero: header magic at 0x202 is b'\\x00\\x00\\x00\\x00', not 'HdrS'"),
        ("the image then zeros without end, through a pipe", "/dev/stdin", image, True, 1,
         "bootimage.py: /dev/stdin: 0x%x or more %s" % (len(image) + 1, trailing)),
        ("the signed image then zeros without end, through a pipe", "/dev/stdin", signed, True, 1,
         "bootimage.py: /dev/stdin: 0x1 or more bytes after the certificate table at 0x%x (0x%x bytes): "
         "trailing bytes" % (len(image), len(signed) - len(image))),
        ("the image followed by a hole to 1 TiB", sparse, None, False, 1,
         "bootimage.py: %s: 0x%x %s" % (sparse, 1 << 40, trailing)),
        ("the image through a pipe", "/dev/stdin", image, False, 0, unsigned_output),
        ("a file as long as the 32-bit part of 64 GiB that its header describes", largest, None, False, 1,
         "bootimage.py: %s: the image its headers describe does not fit in memory" % largest),
    ]
    failures = []
    for what, path, fed, endless, returncode, expected in cases:
        with tempfile.TemporaryFile() as output_file:
            reader = subprocess.Popen([READER, path], bufsize=0, stdin=subprocess.PIPE, stdout=output_file,
                                      stderr=output_file, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                            (READER_MEMORY, READER_MEMORY)))
            writer = threading.Thread(target=feed, args=(reader.stdin, fed or b"", endless))
            writer.start()
            try:
                reader.wait(timeout=60)
            except subprocess.TimeoutExpired:
                reader.kill()
                reader.wait()
            writer.join()
            output_file.seek(0)
            output = output_file.read().decode("utf-8", "backslashreplace")
        if reader.returncode != returncode or expected not in output or "Traceback" in output:
            failures.append("%s: exit %d, %r; expected exit %d, %r" % (
                what, reader.returncode, output[-300:], returncode, expected))
    return len(cases), failures


def feed(pipe, data, endless):
    """Writes the bytes, then zeros while the reader reads on if ENDLESS."""
    try:
        pipe.write(data)
        while endless:
            pipe.write(bytes(1 << 16))
    except BrokenPipeError:
        pass
    pipe.close()


def check_signed(image, signed, signed_path, unsigned_lines):
    """What is wrong with the reader's account of the signed copy, or None.
    Beside the file size, it names the signature after the image and the
    CRC trailer as checked with the fields the signer rewrote as built; every
    other line is the unsigned image's."""
    result = run(signed_path)
    if result.returncode != 0:
        return "exit %d, %r" % (result.returncode, result.stderr)
    lines = result.stdout.splitlines()
    signature = "signature            0x%x bytes at offset 0x%x" % (len(signed) - len(image), len(image))
    if not any(line.startswith(signature) for line in lines):
        return "no line %r in %r" % (signature, result.stdout)
    if not any(line.startswith("CRC trailer") and "as built" in line for line in lines):
        return "the CRC trailer is not named as checked with the fields as built: %r" % result.stdout
    unchanged = [line for line in unsigned_lines if not line.startswith(("file size", "CRC trailer"))]
    if [line for line in lines if line in unchanged] != unchanged:
        return "the image is not read as without the signature: %r" % result.stdout
    return None


def main():
    image_path, other_path, openssl, sbsign = sys.argv[1:]
    with open(image_path, "rb") as f:
        image = f.read()
    failures = []

    result = run(image_path)
    if result.returncode != 0 or not result.stdout.startswith("file size"):
        failures.append("the built image: exit %d, %r" % (result.returncode, result.stderr))
    unsigned_lines = result.stdout.splitlines()
    result_of_image = result.stdout
    result = run("--help")
    # The help quotes escapes; it must not print what they stand for.
    if (result.returncode != 0 or not result.stdout.startswith("usage: bootimage.py") or result.stderr
            or "\\x1b" not in result.stdout or re.search("[\x00-\x09\x0b-\x1f\x7f-\xff]", result.stdout)):
        failures.append("--help: exit %d, %r %r" % (result.returncode, result.stdout, result.stderr))
    output_cases, output_failed = output_failures(image_path)
    failures += output_failed

    with tempfile.TemporaryDirectory(prefix="reader-") as workdir:
        signed = signed_copy(image_path, openssl, sbsign, workdir)
        wrong = check_signed(image, signed, os.path.join(workdir, "signed"), unsigned_lines)
        if wrong:
            failures.append("the signed image: " + wrong)
        # A PE checksum of zero is none, as the builder writes it.
        unset_path = os.path.join(workdir, "signed-without-checksum")
        with open(unset_path, "wb") as f:
            f.write(patched(signed, pe_checksum_at(signed), bytes(4)))
        wrong = check_signed(image, signed, unset_path, unsigned_lines)
        if wrong:
            failures.append("the signed image without a PE checksum: " + wrong)
        cases = [
            ("missing file", os.path.join(workdir, "missing"), "No such file or directory"),
            ("ELF file", other_path, "not a boot-protocol image"),
        ]
        for i, (what, data, expected) in enumerate(damaged_files(image, signed)):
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

        # Printed as UTF-8, also where the environment asks for ASCII.
        readable = [(what + where, data, expected, env) for what, data, expected in readable_files(image)
                    for where, env in [("", None), (", ASCII asked for", dict(os.environ, PYTHONIOENCODING="ascii"))]]
        for i, (what, data, expected, env) in enumerate(readable):
            path = os.path.join(workdir, "readable%d" % i)
            with open(path, "wb") as f:
                f.write(data)
            result = run(path, env=env)
            if result.returncode != 0 or expected not in result.stdout.splitlines() or result.stderr:
                failures.append("%s: exit %d, %r %r; expected the line %r" % (
                    what, result.returncode, result.stdout, result.stderr, expected))

        fed_cases, fed_failed = fed_failures(image, signed, result_of_image, workdir)
        failures += fed_failed

        raised = unexpected_exceptions(image, signed)
        if raised:
            failures.append("damaged copies raise " + "; ".join(raised))

    for f in failures:
        print("FAIL:", f)
    total = 4 + output_cases + len(cases) + len(readable) + fed_cases + 1
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
