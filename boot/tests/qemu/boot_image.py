"""What the boot tests need to know of build/bootimage and the kernel proper
it carries, read from the files themselves."""
import struct

PHYSICAL_START = 0x1000000


class BootImage:
    def __init__(self, image_path, kernel_path):
        with open(image_path, "rb") as f:
            self.data = f.read()
        header = lambda fmt, at: struct.unpack_from("<" + fmt, self.data, at)[0]
        self.setup_sectors = header("B", 0x1F1)
        self.part_offset = (self.setup_sectors + 1) * 512
        self.load_alignment = header("I", 0x230)
        self.working_size = header("I", 0x260)
        self.payload_offset = header("I", 0x248)
        self.payload_length = header("I", 0x24C)
        self.unpacked_length = header("I", self.part_offset + self.payload_offset + self.payload_length - 4)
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
