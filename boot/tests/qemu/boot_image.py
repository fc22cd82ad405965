"""What the boot tests need to know of build/bootimage and the kernel proper
it carries, read from the files themselves."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "image_reader"))
import bootimage  # noqa: E402

PHYSICAL_START = 0x1000000


class BootImage:
    def __init__(self, image_path, kernel_path):
        with open(image_path, "rb") as f:
            image = bootimage.Image(f.read())
        self.data = image.data
        self.part_offset = image.real_mode_size
        self.load_alignment = image.header["load_alignment"]
        self.working_size = image.header["working_size"]
        self.payload_offset = image.header["payload_offset"]
        self.payload_length = image.header["payload_length"]
        self.unpacked_length = image.u32_in_part(self.payload_offset + self.payload_length - 4)
        with open(kernel_path, "rb") as f:
            kernel = f.read(64)
        assert kernel[:4] == b"\x7fELF", kernel_path
        self.entry_offset = struct.unpack_from("<I", kernel, 0x18)[0] - PHYSICAL_START

    def aligned_output(self, load_address, alignment=None):
        """Where the 32-bit entry puts the kernel when nothing moves it."""
        a = self.load_alignment if alignment is None else alignment
        rounded = (load_address + a - 1) & ~(a - 1) & 0xFFFFFFFF
        return max(rounded, PHYSICAL_START)


def find_rsdp(memory, base):
    """Physical addresses of every valid ACPI root pointer in a memory dump
    that starts at base, on 16-byte boundaries."""
    found = []
    for at in range(0, len(memory) - 20, 16):
        if memory[at:at + 8] != b"RSD PTR " or sum(memory[at:at + 20]) % 256:
            continue
        if memory[at + 15] > 1 and sum(memory[at:at + 36]) % 256:
            continue
        found.append(base + at)
    return found
