#!/usr/bin/env python3
"""check_kernel_link_values.py TOOL KERNEL_ELF WORKDIR

The value kernel_link_values writes agrees with readelf's program headers, and
kernels the image cannot carry are refused without output."""
import os
import re
import struct
import subprocess
import sys


def run_tool(tool, elf, out):
    if os.path.exists(out):
        os.remove(out)
    return subprocess.run([tool, elf, out], stderr=subprocess.PIPE, text=True)


def limit_from_readelf(elf):
    loads = []
    for line in subprocess.run(["readelf", "-lW", elf], stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines():
        fields = line.split()
        if fields and fields[0] == "LOAD":
            loads.append([int(f, 16) for f in fields[1:6]])  # offset vaddr paddr filesz memsz
    _, _, paddr, filesz, _ = loads[-1]
    return paddr + filesz - 0x1000000


def one_segment_elf(path, paddr, vaddr):
    header = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
    header += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, paddr, 52, 0, 0, 52, 32, 1, 0, 0, 0)
    phdr = struct.pack("<8I", 1, 0x1000, vaddr, paddr, 0x10, 0x10, 5, 0x1000)
    with open(path, "wb") as f:
        f.write((header + phdr).ljust(0x1010, b"\0"))


def main():
    tool, kernel, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "values.cc")
    failures = []

    result = run_tool(tool, kernel, out)
    if result.returncode != 0:
        failures.append("fixture refused: " + result.stderr)
    else:
        text = open(out).read()
        found = re.search(r"kernel_relocation_limit = (0x[0-9A-F]+);", text)
        expected = limit_from_readelf(kernel)
        if not found or int(found.group(1), 16) != expected:
            failures.append("limit %s, readelf gives %#x" % (found and found.group(1), expected))

    refused = {
        "not an ELF file": None,
        "physical start elsewhere": (0x2000000, 0xC1000000),
        "virtual start elsewhere": (0x1000000, 0xC0000000),
    }
    for what, place in refused.items():
        bad = os.path.join(work, "bad.elf")
        if place is None:
            open(bad, "wb").write(b"not an ELF file")
        else:
            one_segment_elf(bad, *place)
        result = run_tool(tool, bad, out)
        if result.returncode == 0 or os.path.exists(out) or "kernel_link_values:" not in result.stderr:
            failures.append("%s: not refused cleanly (exit %d)" % (what, result.returncode))

    for f in failures:
        print("FAIL:", f)
    total = 1 + len(refused)
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
