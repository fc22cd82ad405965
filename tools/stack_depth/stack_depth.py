#!/usr/bin/env python3
"""Fails when the deepest call path from a root needs more stack than a limit.

Reads the compiler's call graphs (-fcallgraph-info=su: one .ci file beside
each object, with every function's frame in bytes, return address and pushed
arguments included) and the objects' relocations, which resolve indirect
calls: a function that reads a table named with --table may call every
function whose address the table holds, either in its initialised data or
stored there by code that also refers to the table. Code the compiler does
not measure (assembly routines, and the pushes inside inline assembly) is
given with --asm; --bios names the routine that issues BIOS interrupts and
how deep below its frame the interrupt runs, where --bios-reserve bytes are
kept for the BIOS itself.
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
FRAME = re.compile(r'\\n(\d+) bytes \((static|dynamic,bounded)\)')
UNBOUNDED = re.compile(r'\\n\d+ bytes \(dynamic\)')
INDIRECT = "__indirect_call"
ABSOLUTE_RELOCATIONS = {"R_386_32", "R_386_16"}


def bare(title):
    return title.rsplit(":", 1)[-1]


class CallGraph:
    def __init__(self):
        self.frames = {}
        self.titles = set()
        self.calls = {}
        self.unbounded = []
        self.references = {}  # code or data section name -> absolute references
        self.local_titles = {}  # (object, name) -> title of a file-local function

    def read_ci(self, path, obj):
        for line in path.read_text().splitlines():
            if m := NODE.match(line):
                title, label = m.groups()
                self.titles.add(title)
                if ":" in title:
                    self.local_titles[(obj, bare(title))] = title
                if frame := FRAME.search(label):
                    self.frames[title] = int(frame.group(1))
                elif UNBOUNDED.search(label):
                    self.unbounded.append(title)
            elif m := EDGE.match(line):
                self.calls.setdefault(m.group(1), set()).add(m.group(2))

    def read_relocations(self, readelf, obj):
        out = subprocess.run([readelf, "-rW", str(obj)], check=True, capture_output=True, text=True).stdout
        refs = None
        for line in out.splitlines():
            if line.startswith("Relocation section"):
                # Debug information also holds code addresses; only what the
                # stage itself loads counts.
                refs = None
                section = line.split("'")[1].removeprefix(".rel")
                if section.startswith((".text", ".data", ".rodata")):
                    refs = self.references.setdefault(self.section_key(obj, section), set())
                continue
            fields = line.split()
            if refs is not None and len(fields) >= 5 and fields[2] in ABSOLUTE_RELOCATIONS:
                name = fields[4]
                refs.add(self.section_key(obj, name) if name.startswith(".") else name)

    def section_key(self, obj, section):
        """A function's or a named object's section stands for it; any other
        section (constants gathered in .rodata) is the object's own."""
        for kind in (".text.", ".data.", ".rodata."):
            if section.startswith(kind):
                name = section[len(kind):]
                return self.local_titles.get((obj, name), name)
        return f"{obj}:{section}"

    def held_functions(self, start):
        """The functions whose addresses lie in start's data or in data it refers to."""
        functions, seen, todo = set(), set(), [start]
        while todo:
            key = todo.pop()
            if key in seen:
                continue
            seen.add(key)
            for ref in self.references.get(key, ()):
                if ref in self.frames:
                    functions.add(ref)
                else:
                    todo.append(ref)
        return functions

    def indirect_targets(self, tables):
        """Caller -> the functions its indirect calls may reach: those a table
        it reads may hold, from the table's own data or stored there by code
        that refers to the table."""
        held = {table: self.held_functions(table) for table in tables}
        for key, refs in self.references.items():
            for table in tables & refs:
                held[table] |= self.held_functions(key)
        return {caller: set().union(*(held[t] for t in tables & refs))
                for caller, refs in self.references.items() if caller in self.frames}


def deepest(graph, root, tables, asm, bios_at, bios_reserve):
    """Returns (bytes, path) of the deepest path from root."""
    indirect = graph.indirect_targets(tables)
    best = {}
    active = []

    def depth(title):
        if title in best:
            return best[title]
        if title in active:
            sys.exit("stack check: recursion through " + " -> ".join(bare(t) for t in active + [title]))
        name = bare(title)
        if title not in graph.frames and name not in asm:
            sys.exit(f"stack check: no frame size for {name} (reached by " +
                     " -> ".join(bare(t) for t in active) + "); give it with --asm")
        own = graph.frames.get(title, 0)
        active.append(title)
        step = f"{name} {own}"
        result = (own + asm.get(name, 0), [step + (f" + {asm[name]}" if name in asm else "")])
        if name in bios_at:
            result = max(result, (own + bios_at[name] + bios_reserve, [f"{step} + {bios_at[name]}", "BIOS"]))
        for callee in sorted(graph.calls.get(title, ())):
            targets = [callee]
            if callee == INDIRECT:
                targets = sorted(indirect.get(title, ()))
                if not targets:
                    sys.exit(f"stack check: {name} calls through a pointer from no table given with --table")
            for target in targets:
                below, path = depth(target)
                result = max(result, (own + below, [step] + path))
        active.pop()
        best[title] = result
        return result

    return depth(root)


def named_values(items, what):
    values = {}
    for item in items:
        name, _, number = item.partition("=")
        if not number:
            sys.exit(f"stack check: {what} wants NAME=BYTES, not {item}")
        values[name] = int(number, 0)
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="mangled name of the routine whose stack is measured")
    parser.add_argument("--limit", required=True, type=lambda s: int(s, 0), help="bytes of stack the root has")
    parser.add_argument("--table", action="append", default=[], help="symbol of a table of function pointers")
    parser.add_argument("--asm", action="append", default=[], help="NAME=BYTES the compiler does not see")
    parser.add_argument("--bios", action="append", default=[], help="NAME=BYTES below its frame the BIOS runs at")
    parser.add_argument("--bios-reserve", type=lambda s: int(s, 0), default=0, help="bytes kept for the BIOS")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--report", required=True, type=Path, help="written with the deepest path when it fits")
    parser.add_argument("objects", nargs="+", type=Path)
    args = parser.parse_args()

    graph = CallGraph()
    for obj in args.objects:
        ci = obj.with_suffix(".ci")
        if ci.exists():
            graph.read_ci(ci, obj)
        graph.read_relocations(args.readelf, obj)
    if graph.unbounded:
        sys.exit("stack check: unbounded frames in " + ", ".join(bare(t) for t in graph.unbounded))

    asm = named_values(args.asm, "--asm")
    bios_at = named_values(args.bios, "--bios")
    known = {bare(t) for t in graph.titles}
    for name in list(asm) + list(bios_at):
        if name not in known:
            sys.exit(f"stack check: {name} is given but no longer in the call graph")

    used, path = deepest(graph, args.root, set(args.table), asm, bios_at, args.bios_reserve)
    text = f"{used} of {args.limit} bytes (BIOS reserve {args.bios_reserve}):\n  " + "\n  ".join(path) + "\n"
    if used > args.limit:
        sys.exit("stack check: the deepest path needs " + text)
    args.report.write_text(text)


if __name__ == "__main__":
    main()
