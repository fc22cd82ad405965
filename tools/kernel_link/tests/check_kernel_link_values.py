#!/usr/bin/env python3
"""check_kernel_link_values.py TOOL KERNEL_ELF WORKDIR CC LD FIXTURE_DIR

The value kernel_link_values writes agrees with readelf's program headers, and
kernels the image cannot carry are refused without output: among them kernels
linked by the real linker with entries the image cannot jump to."""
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


# Entry of the fixture kernel: (ENTRY() argument, text the refusal must hold,
# or None when the kernel is accepted).
ENTRIES = [
    ("physical_start", None),
    ("physical_last_text_byte", None),
    ("_start", "is a virtual address; the image enters the kernel at its physical address: "
               "link with an entry symbol at 0x1000000"),
    ("physical_text_end", "0x1000002 lies outside the file contents of the loadable segments; link with ENTRY()"),
    ("physical_bss_word", "lies outside the file contents of the loadable segments"),
    ("far_away", "0x2000000 lies outside the file contents of the loadable segments"),
]


def link_fixture(cc, ld, fixtures, work, entry):
    obj = os.path.join(work, "entry_kernel.o")
    subprocess.run([cc, "-m32", "-c", os.path.join(fixtures, "entry_kernel.S"), "-o", obj], check=True)
    with open(os.path.join(fixtures, "entry_kernel.ld.in")) as f:
        script_text = f.read().replace("@ENTRY@", entry)
    script = os.path.join(work, "entry_kernel.ld")
    with open(script, "w") as f:
        f.write(script_text)
    elf = os.path.join(work, "entry_%s.elf" % entry)
    subprocess.run([ld, "-m", "elf_i386", "--emit-relocs", "-T", script, obj, "-o", elf], check=True)
    return elf


def check_entries(tool, cc, ld, fixtures, work, out):
    failures = []
    for entry, refusal in ENTRIES:
        result = run_tool(tool, link_fixture(cc, ld, fixtures, work, entry), out)
        if refusal is None:
            if result.returncode != 0 or not os.path.exists(out):
                failures.append("entry %s: refused: %s" % (entry, result.stderr))
        elif result.returncode == 0 or os.path.exists(out) or refusal not in result.stderr:
            failures.append("entry %s: exit %d, %r, expected a refusal with %r" % (
                entry, result.returncode, result.stderr, refusal))
    return failures


def main():
    tool, kernel, work, cc, ld, fixtures = sys.argv[1:]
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

    failures += check_entries(tool, cc, ld, fixtures, work, out)

    for f in failures:
        print("FAIL:", f)
    total = 1 + len(refused) + len(ENTRIES)
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
