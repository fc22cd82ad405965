#!/usr/bin/env python3
"""Checks a built boot image with readers that are not the builder's own:
struct and zlib here, nm for the linked parts' symbols, objdump for the PE
headers, XZ Utils and Python's lzma for the payload.

check_image.py IMAGE PART_ELF SETUP_ELF KERNEL_ELF RELOCATION_LIST NM OBJDUMP XZ"""
import lzma
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import bootimage  # noqa: E402

ARGS = {}


def nm_symbols(path):
    out = subprocess.run([ARGS["nm"], path], stdout=subprocess.PIPE, check=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            symbols[fields[2]] = int(fields[0], 16)
    return symbols


def load_segments(path):
    with open(path, "rb") as f:
        elf = f.read()
    phoff, = struct.unpack_from("<I", elf, 0x1C)
    phnum, = struct.unpack_from("<H", elf, 0x2C)
    segments = []
    for i in range(phnum):
        p_type, _, _, paddr, filesz, memsz, flags, _ = struct.unpack_from("<8I", elf, phoff + 32 * i)
        if p_type == 1:
            segments.append((paddr, filesz, memsz, flags))
    return segments


class ImageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS["image"], "rb") as f:
            cls.data = f.read()
        cls.image = bootimage.Image(cls.data)
        cls.h = cls.image.header
        cls.part_symbols = nm_symbols(ARGS["part_elf"])
        cls.setup_symbols = nm_symbols(ARGS["setup_elf"])
        cls.segments = load_segments(ARGS["kernel_elf"])
        cls.part_start = cls.image.real_mode_size
        cls.memory_size = cls.image.optional["SizeOfImage"] - cls.part_start


class FileLayout(ImageTest):
    def test_setup_sectors_and_paragraphs_cover_the_file(self):
        self.assertEqual(self.part_start, (1 + self.h["setup_sector_count"]) * 512)
        self.assertEqual(self.part_start % 0x1000, 0, "the 32-bit part must start on a PE section boundary")
        self.assertEqual(self.h["protected_paragraphs"] * 16, len(self.data) - self.part_start)

    def test_mz_header_holds_only_its_magic_and_the_pe_offset(self):
        self.assertEqual(self.data[0:2], b"MZ")
        self.assertEqual(self.image.e_lfanew, 0x40)
        self.assertEqual(self.data[2:0x3C], bytes(0x3A))

    def test_fill_before_the_header_is_ff_so_a_copied_sector_is_marked_dirty(self):
        self.assertEqual(self.image.section_headers_end, 0x160)
        self.assertEqual(self.data[0x160:0x1F1], b"\xff" * 0x91)
        self.assertNotEqual(self.data[0x1EF], 0)

    def test_crc_over_the_whole_file_is_all_ones_and_any_changed_byte_breaks_it(self):
        self.assertEqual(zlib.crc32(self.data), 0xFFFFFFFF)
        self.assertEqual(self.image.crc_trailer(), ~zlib.crc32(self.data[:-4]) & 0xFFFFFFFF)
        for at in [0, 0x1EF, 0x1F1, self.part_start, self.part_start + self.h["payload_offset"] + 7,
                   len(self.data) - 5, len(self.data) - 1]:
            changed = bytearray(self.data)
            changed[at] ^= 0x01
            self.assertNotEqual(zlib.crc32(changed), 0xFFFFFFFF, "byte 0x%x" % at)

    def test_initialised_data_is_entry_gdt_the_console_globals_the_message_level_and_zeros(self):
        data_section = self.image.sections[2]
        at = data_section["PointerToRawData"]
        size = data_section["SizeOfRawData"]
        self.assertEqual(self.data[at:at + size - 4], bytes.fromhex(
            "1f00000000000000" "0000000000000000" "ffff0000009acf00" "ffff00000092cf00"
            "00000000" "00000000" "00000000" "07000000") + bytes(size - 4 - 0x30))
        start = data_section["VirtualAddress"] - self.part_start
        order = ["_ZN4boot9entry_gdtE", "_ZN4boot15console_columnsE", "_ZN4boot12console_rowsE",
                 "_ZN4boot11serial_baseE", "_ZN4boot18stub_message_levelE", "image_crc"]
        self.assertEqual([self.part_symbols[name] - start for name in order], [0, 0x20, 0x24, 0x28, 0x2C, size - 4])
        inside = sorted((address - start, name) for name, address in self.part_symbols.items()
                        if start <= address < start + size and name not in ("image_data_offset",))
        self.assertEqual([name for _, name in inside], order, "only these lie in the initialised data")
        limit = self.part_symbols["_ZN4boot23kernel_relocation_limitE"]
        self.assertTrue(self.part_symbols["image_constants_offset"] <= limit < start, "%#x: not read-only" % limit)


class ProtocolHeader(ImageTest):
    def test_fixed_fields_carry_the_protocol_values(self):
        expected = {
            "root_readonly": 1, "ram_size_legacy": 0, "video_mode": 0xFFFF, "root_device": 0,
            "boot_signature": 0xAA55, "header_magic": b"HdrS", "protocol_version": 0x020F,
            "loader_hook": 0, "legacy_load_segment": 0x1000, "loader_type": 0, "load_flags": 0x01,
            "legacy_move_size": 0x8000, "entry32_address": 0x100000, "initrd_address": 0, "initrd_size": 0,
            "legacy_kludge": 0, "loader_version_ext": 0, "loader_type_ext": 0, "command_line_address": 0,
            "initrd_max_address": 0x7FFFFFFF, "load_alignment": 0x1000000, "relocatable": 1,
            "min_alignment_log2": 13, "extended_load_flags": 0x0004, "command_line_max": 0x7FF,
            "platform_type": 0, "platform_data": 0, "setup_data_head": 0,
        }
        for name, value in expected.items():
            self.assertEqual(self.h[name], value, name)

    def test_entry_jump_reaches_the_setup_entry(self):
        opcode, displacement = self.h["entry_jump"]
        self.assertEqual(opcode, 0xEB)
        self.assertEqual(0x202 + struct.unpack("b", bytes([displacement]))[0], self.setup_symbols["setup_entry"])

    def test_setup_stage_fields_point_at_its_data(self):
        self.assertRegex(self.image.version_text(), r"^[ -~]+$")
        self.assertEqual(0x200 + self.h["version_string_offset"], self.setup_symbols["kernel_version_text"])
        self.assertEqual(self.h["heap_end_offset"], self.setup_symbols["setup_heap_stack_end"] - 0x200)
        at = self.setup_symbols["setup_signature"]
        self.assertEqual(struct.unpack_from("<I", self.data, at)[0], 0x5A5AAA55)

    def test_offsets_land_on_the_records_and_entries_they_name(self):
        self.assertEqual(self.h["header_extension_offset"], self.part_symbols["header_extension_offset"])
        self.assertEqual(self.image.header_extension(), (b"BtEx", 16, 16, 0x80000009))
        self.assertEqual(self.h["efi_handover_offset"], self.part_symbols["handover_entry"])
        self.assertEqual(self.h["payload_offset"], self.part_symbols["payload"])
        self.assertEqual(self.h["payload_length"], self.part_symbols["payload_end"] - self.part_symbols["payload"])

    def test_preferred_load_address_is_where_the_kernel_is_linked(self):
        self.assertEqual(self.h["preferred_load_address"], min(s[0] for s in self.segments))


class Payload(ImageTest):
    def setUp(self):
        payload = self.image.payload()
        self.stream, self.trailer = payload[:-4], struct.unpack("<I", payload[-4:])[0]
        self.constants = struct.unpack("<4I", self.image.part(self.part_symbols["image_constants_offset"], 16))

    def xz(self, *args):
        with tempfile.NamedTemporaryFile(suffix=".xz") as f:
            f.write(self.stream)
            f.flush()
            return subprocess.run([ARGS["xz"], *args, f.name], stdout=subprocess.PIPE, check=True).stdout

    def test_image_constants_agree_with_the_header_the_payload_and_the_kernel(self):
        kernel_memory_size, kernel_text_size, packed_length, unpacked_length = self.constants
        start = min(s[0] for s in self.segments)
        self.assertEqual(kernel_memory_size, max(p + m for p, _, m, _ in self.segments) - start)
        self.assertEqual(kernel_text_size, max(p + m for p, _, m, f in self.segments if f & 1) - start)
        self.assertEqual(packed_length, self.h["payload_length"])
        self.assertEqual(unpacked_length, self.trailer)

    def test_stream_is_one_crc32_block_with_the_x86_filter_and_lzma2(self):
        self.xz("--test")
        listing = self.xz("--robot", "--list", "-vv").decode()
        blocks = [line.split("\t") for line in listing.splitlines() if line.startswith("block")]
        self.assertEqual(len(blocks), 1)
        self.assertEqual(blocks[0][9], "CRC32")
        self.assertEqual(blocks[0][-1], "--x86 --lzma2=dict=32MiB")
        self.assertEqual(self.stream[-2:], b"YZ")

    def test_decoded_payload_is_the_kernel_followed_by_its_relocation_list(self):
        decoded = self.xz("--decompress", "--stdout")
        with open(ARGS["kernel_elf"], "rb") as f:
            kernel = f.read()
        with open(ARGS["relocations"], "rb") as f:
            relocations = f.read()
        self.assertEqual(decoded, kernel + relocations)
        self.assertEqual(len(decoded), self.trailer)
        entries = struct.unpack("<%dI" % (len(relocations) // 4), relocations)
        self.assertEqual(entries[0], 0)
        self.assertEqual(list(entries[1:]), sorted(set(entries[1:])))

    def test_working_area_holds_the_kernel_and_decoding_never_overtakes_the_input(self):
        working_size = self.h["working_size"]
        unpacked = self.trailer
        kernel_memory_size = self.constants[0]
        self.assertGreaterEqual(working_size, kernel_memory_size)
        # Output at 0: the moved part ends at working_size.
        payload_at = working_size - self.memory_size + self.h["payload_offset"]
        code_after_payload = payload_at + self.h["payload_length"]
        self.assertLessEqual(unpacked, code_after_payload)
        # Feed the stream a byte at a time and track how far the output leads.
        decoder = lzma.LZMADecompressor(format=lzma.FORMAT_XZ)
        written, lead = 0, 0
        for read in range(1, len(self.stream) + 1):
            written += len(decoder.decompress(self.stream[read - 1:read]))
            lead = max(lead, written - read)
        self.assertEqual(written, unpacked)
        self.assertGreaterEqual(payload_at, lead)


class PeHeaders(ImageTest):
    def test_headers_carry_the_values_of_an_efi_application(self):
        self.assertEqual(self.image.pe_signature, b"PE\0\0")
        coff = {"Machine": 0x14C, "NumberOfSections": 3, "TimeDateStamp": 0, "PointerToSymbolTable": 0,
                "NumberOfSymbols": 1, "SizeOfOptionalHeader": 0x90, "Characteristics": 0x306}
        for name, value in coff.items():
            self.assertEqual(self.image.coff[name], value, name)
        optional = {"Magic": 0x10B, "MajorLinkerVersion": 2, "MinorLinkerVersion": 20,
                    "SizeOfUninitializedData": 0, "BaseOfCode": self.part_start, "BaseOfData": 0,
                    "ImageBase": 0, "SectionAlignment": 0x1000, "FileAlignment": 0x200, "MajorImageVersion": 1,
                    "MinorImageVersion": 0, "SizeOfHeaders": 0x1000, "CheckSum": 0, "Subsystem": 10,
                    "DllCharacteristics": 0x100, "SizeOfStackReserve": 0, "SizeOfStackCommit": 0,
                    "SizeOfHeapReserve": 0, "SizeOfHeapCommit": 0, "LoaderFlags": 0, "NumberOfRvaAndSizes": 6}
        for name, value in optional.items():
            self.assertEqual(self.image.optional[name], value, name)
        self.assertEqual(self.image.directories, [(0, 0)] * 6)

    def test_sections_map_the_file_one_to_one_and_end_with_the_image(self):
        setup, text, data = self.image.sections
        self.assertEqual([s["Name"] for s in self.image.sections], [".setup", ".text", ".data"])
        self.assertEqual([s["Characteristics"] for s in self.image.sections], [0x42000040, 0x60000020, 0xC0000040])
        for s in self.image.sections:
            self.assertEqual(s["VirtualAddress"], s["PointerToRawData"], s["Name"])
        self.assertEqual((setup["VirtualAddress"], setup["VirtualAddress"] + setup["VirtualSize"]),
                         (0x1000, self.part_start))
        self.assertEqual(setup["SizeOfRawData"], setup["VirtualSize"])
        self.assertEqual(text["VirtualAddress"], self.part_start)
        self.assertEqual(text["VirtualAddress"] + text["VirtualSize"], data["VirtualAddress"])
        self.assertEqual(text["SizeOfRawData"], text["VirtualSize"])
        self.assertEqual(data["PointerToRawData"] + data["SizeOfRawData"], len(self.data))
        self.assertEqual(data["VirtualAddress"] + data["VirtualSize"], self.image.optional["SizeOfImage"])
        self.assertEqual(self.image.optional["SizeOfCode"], text["VirtualSize"])
        self.assertEqual(self.image.optional["SizeOfInitializedData"], data["VirtualSize"])

    def test_entry_point_is_the_pe_entry_and_the_image_holds_the_zero_initialised_area(self):
        self.assertEqual(self.image.optional["AddressOfEntryPoint"],
                         self.part_start + self.part_symbols["pe_image_entry"])
        self.assertEqual(self.memory_size, self.part_symbols["image_memory_end"])
        self.assertGreaterEqual(self.memory_size, self.part_symbols["image_bss_end"])

    def test_objdump_reads_an_i386_efi_application(self):
        out = subprocess.run([ARGS["objdump"], "-x", ARGS["image"]], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
        self.assertIn("file format pei-i386", out)
        self.assertRegex(out, r"Subsystem\s+0000000a\s+\(EFI application\)")
        self.assertRegex(out, r"AddressOfEntryPoint\s+0*%x\b" % self.image.optional["AddressOfEntryPoint"])
        self.assertRegex(out, r"SizeOfImage\s+0*%x\b" % self.image.optional["SizeOfImage"])
        listed = re.findall(r"^\s*\d+\s+(\.\w+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", out, re.M)
        self.assertEqual([(name, int(size, 16), int(vma, 16), int(off, 16)) for name, size, vma, off in listed],
                         [(s["Name"], s["SizeOfRawData"], s["VirtualAddress"], s["PointerToRawData"])
                          for s in self.image.sections])


if __name__ == "__main__":
    names = ["image", "part_elf", "setup_elf", "kernel_elf", "relocations", "nm", "objdump", "xz"]
    if len(sys.argv) < len(names) + 1:
        sys.exit(__doc__)
    ARGS.update(zip(names, sys.argv[1:len(names) + 1]))
    unittest.main(argv=[sys.argv[0]] + sys.argv[len(names) + 1:], verbosity=2)
