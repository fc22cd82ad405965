"""The scenario file the test loader (loader/scenario.h) takes as its second
module, and where it puts things by default."""
import os
import struct

COPY_PROTOCOL_HEADER, COPY_FIRST_SECTOR, MACHINE_MEMORY_MAP, DAMAGE_PAYLOAD = 1, 2, 4, 8
BLOCK = 0x20000
COMMAND_LINE = 0x21000
EFI_SYSTEM_TABLE = 0x22000
EFI_CONFIG_TABLE = 0x22100
EFI_MEMORY_MAP = 0x22200
SETUP_DATA = 0x23000
SERIAL = "earlyprintk=serial,ttyS0,115200"
MIB = 1 << 20


class Scenario:
    """What the loader does: where the 32-bit part goes, how the block
    starts, and chunks of memory written last. The command line is bytes,
    or text whose bytes os.fsencode gives (a word from the command line's
    own, whatever the locale's encoding)."""

    def __init__(self, load=0x100000, flags=COPY_PROTOCOL_HEADER | MACHINE_MEMORY_MAP, cmdline=SERIAL):
        self.load, self.flags, self.chunks = load, flags, []
        if cmdline is not None:
            self.poke(COMMAND_LINE, os.fsencode(cmdline) + b"\0")
            self.field(0x228, "I", COMMAND_LINE)
        self.field(0x210, "B", 0xFF)  # loader_type: undefined loader

    def poke(self, address, data):
        self.chunks.append((address, bytes(data)))
        return self

    def field(self, offset, fmt, *values):
        return self.poke(BLOCK + offset, struct.pack("<" + fmt, *values))

    def memory_map(self, *ranges):
        """e820_table and e820_count: (address, size, type) triples."""
        table = b"".join(struct.pack("<QQI", *r) for r in ranges)
        return self.field(0x2D0, "%ds" % len(table), table).field(0x1E8, "B", len(ranges))

    def encode(self):
        out = struct.pack("<4sIII", b"TLSC", self.load, BLOCK, self.flags)
        for address, data in self.chunks:
            out += struct.pack("<II", address, len(data)) + data + b"\0" * (-len(data) % 4)
        return out + struct.pack("<II", 0, 0)

    def write(self, path):
        with open(path, "wb") as f:
            f.write(self.encode())


def loader_arguments(loader, image, scenario_path):
    """QEMU's multiboot loader starts the test loader with the image and the
    scenario as its two modules."""
    return ["-kernel", loader, "-initrd", "%s,%s" % (image, scenario_path)]
