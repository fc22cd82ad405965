#!/usr/bin/env python3
"""Records the version checksums of a module's imports and lists its exports.

Reads the module's combined relocatable object, looks up every undefined
symbol in the symbol-version lists of the host and of the modules it builds
on, and writes the version table (one entry per import plus the module
layout) and the module's own symbol-version list.
"""
import argparse
import struct
import sys

SYMBOL_NAME_SIZE = 60
VERSION_ENTRY = struct.Struct("<I60s")
EXPORT_ENTRY = struct.Struct("<I60sI")
LAYOUT_SYMBOL = "module_layout"
EXPORT_SECTION = "orvik_exports"
SHN_UNDEF = 0
STB_WEAK = 2


class ElfError(Exception):
    pass


def c_string(data, offset):
    end = data.find(b"\0", offset)
    if end < 0:
        raise ElfError("unterminated string")
    return data[offset:end].decode()


def read_object(path):
    """Returns ({section name: bytes}, [(name, binding, section index)])."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ElfError(f"{path}: not a little-endian ELF32 object")
    (e_type, e_machine) = struct.unpack_from("<HH", data, 16)
    if e_type != 1 or e_machine != 3:
        raise ElfError(f"{path}: not an i386 relocatable object")
    (shoff,) = struct.unpack_from("<I", data, 32)
    (shentsize, shnum, shstrndx) = struct.unpack_from("<HHH", data, 46)
    headers = [struct.unpack_from("<10I", data, shoff + i * shentsize) for i in range(shnum)]
    names_header = headers[shstrndx]
    names = data[names_header[4]:names_header[4] + names_header[5]]
    sections = {}
    symbols = []
    for h in headers:
        name = c_string(names, h[0])
        body = data[h[4]:h[4] + h[5]] if h[1] != 8 else b""
        sections.setdefault(name, body)
        if h[1] == 2:  # the symbol table
            strtab = headers[h[6]]
            strings = data[strtab[4]:strtab[4] + strtab[5]]
            for at in range(h[4], h[4] + h[5], 16):
                st_name, _, _, st_info, _, st_shndx = struct.unpack_from("<IIIBBH", data, at)
                symbols.append((c_string(strings, st_name), st_info >> 4, st_shndx))
    return sections, symbols


def read_symvers(path):
    versions = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2:
                versions[fields[1]] = int(fields[0], 16)
    return versions


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--object", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--symvers", action="append", default=[],
                        help="symbol-version list of the host or of a module built on")
    parser.add_argument("--versions-out", required=True)
    parser.add_argument("--symvers-out", required=True)
    parser.add_argument("--allow-unknown", action="store_true",
                        help="leave imports that nobody exports unversioned")
    args = parser.parse_args()

    try:
        sections, symbols = read_object(args.object)
    except (ElfError, struct.error, IndexError) as error:
        sys.exit(f"modpost: {error}")

    known = {}
    for path in args.symvers:
        known.update(read_symvers(path))
    if LAYOUT_SYMBOL not in known:
        sys.exit(f"modpost: no {LAYOUT_SYMBOL} among the symbol versions")

    # A weak import that nobody exports stays unbound (address 0) at load.
    undefined = {(name, binding) for name, binding, index in symbols if index == SHN_UNDEF and name}
    imports = sorted({name for name, binding in undefined if binding != STB_WEAK or name in known})
    unknown = [name for name in imports if name not in known]
    if unknown and not args.allow_unknown:
        sys.exit(f"modpost: {args.name}: unknown symbols: {', '.join(unknown)}")

    entries = [(LAYOUT_SYMBOL, known[LAYOUT_SYMBOL])]
    entries += [(name, known[name]) for name in imports if name in known]
    with open(args.versions_out, "wb") as f:
        for name, crc in entries:
            if len(name) >= SYMBOL_NAME_SIZE:
                sys.exit(f"modpost: symbol name too long: {name}")
            f.write(VERSION_ENTRY.pack(crc, name.encode()))

    table = sections.get(EXPORT_SECTION, b"")
    if len(table) % EXPORT_ENTRY.size:
        sys.exit(f"modpost: {args.name}: malformed export table")
    with open(args.symvers_out, "w") as f:
        for at in range(0, len(table), EXPORT_ENTRY.size):
            crc, raw_name, _ = EXPORT_ENTRY.unpack_from(table, at)
            name = raw_name.split(b"\0")[0].decode()
            f.write(f"0x{crc:08x} {name} {args.name}\n")


if __name__ == "__main__":
    main()
