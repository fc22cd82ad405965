#!/usr/bin/env python3
"""stack_depth.py over small programs built as the 16-bit stage is built:
the compiler's own frame sizes are the oracle for the limit's edge.

stack_depth_test.py --cxx C --readelf R"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stack_depth.py")
FLAGS = ["-m16", "-march=i386", "-Os", "-mpreferred-stack-boundary=2", "-ffreestanding", "-fno-pie",
         "-fno-exceptions", "-fno-asynchronous-unwind-tables", "-ffunction-sections", "-fdata-sections",
         "-fcallgraph-info=su", "-c"]
ARGS = argparse.Namespace()

# Each file its own object, so that nothing is inlined across them.
SOURCES = {
    "root.cc": """
        extern "C" void shallow(); extern "C" void deep(); extern "C" void through_tables();
        extern "C" void in_assembly(); extern "C" void interrupt();
        extern "C" volatile int choice;
        extern "C" void root() {
          if (choice == 1) shallow();
          if (choice == 2) deep();
          if (choice == 3) through_tables();
          if (choice == 4) in_assembly();
          if (choice == 5) interrupt();
        }""",
    "leaves.cc": """
        extern "C" void use(char*);
        extern "C" void shallow() { char b[16]; use(b); }
        extern "C" void deep() { char b[1024]; use(b); }
        extern "C" void held_in_data() { char b[300]; use(b); }
        extern "C" void stored_by_code() { char b[600]; use(b); }
        extern "C" void interrupt() {}""",
    "use.cc": """
        extern "C" { volatile int choice = 0; }
        extern "C" void use(char* b) { b[0] = 0; }""",
    "tables.cc": """
        extern "C" void held_in_data(); extern "C" void stored_by_code();
        struct ops { void (*run)(); };
        extern "C" { ops data_table = {held_in_data}; ops code_table; }
        extern "C" void install() { code_table.run = stored_by_code; }
        extern "C" void through_tables() { data_table.run(); code_table.run(); }""",
    "ping.cc": """
        extern "C" void use(char*); extern "C" volatile int choice; extern "C" void pong();
        extern "C" void ping() { char b[8]; use(b); if (choice) pong(); use(b); }""",
    "pong.cc": """
        extern "C" void use(char*); extern "C" volatile int choice; extern "C" void ping();
        extern "C" void pong() { char b[8]; use(b); if (choice) ping(); use(b); }""",
}


class StackDepthTool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.TemporaryDirectory(prefix="stack-depth-")
        cls.objects = []
        for name, text in SOURCES.items():
            source = os.path.join(cls.workdir.name, name)
            with open(source, "w") as f:
                f.write(text)
            obj = source + ".o"
            subprocess.run([ARGS.cxx] + FLAGS + [source, "-o", obj], check=True, cwd=cls.workdir.name)
            cls.objects.append(obj)
        frames = {}
        for obj in cls.objects:
            with open(obj[:-2] + ".ci") as f:
                for title, size in re.findall(r'title: "(\w+)" label: "[^"]*\\n(\d+) bytes', f.read()):
                    frames[title] = int(size)
        cls.frame = frames

    @classmethod
    def tearDownClass(cls):
        cls.workdir.cleanup()

    def run_tool(self, root, limit, *options):
        report = os.path.join(self.workdir.name, "report.txt")
        if os.path.exists(report):
            os.remove(report)
        done = subprocess.run([sys.executable, TOOL, "--root", root, "--limit", str(limit), "--readelf", ARGS.readelf,
                               "--report", report, *options, *self.objects], capture_output=True, text=True)
        if done.returncode != 0:
            return done.returncode, done.stderr
        with open(report) as f:
            return done.returncode, f.read()

    def test_limit_holds_the_deepest_path_exactly(self):
        depth = self.frame["root"] + self.frame["deep"] + self.frame["use"]
        tables = ["--table", "data_table", "--table", "code_table", "--asm", "in_assembly=0"]
        status, text = self.run_tool("root", depth, *tables)
        self.assertEqual(status, 0, text)
        self.assertEqual(re.findall(r"^  (\w+)", text, re.M), ["root", "deep", "use"])
        status, text = self.run_tool("root", depth - 1, *tables)
        self.assertEqual(status, 1)
        self.assertIn(f"needs {depth} of {depth - 1} bytes", text)

    def test_indirect_calls_reach_what_the_tables_hold(self):
        through = self.frame["through_tables"] + self.frame["use"]
        for table, target in (("data_table", "held_in_data"), ("code_table", "stored_by_code")):
            status, text = self.run_tool("through_tables", 4096, "--table", table)
            self.assertEqual(status, 0, text)
            self.assertTrue(text.startswith(f"{through + self.frame[target]} of 4096"), text)
            self.assertIn(target, text)
        status, text = self.run_tool("through_tables", 4096)
        self.assertEqual(status, 1)
        self.assertIn("through_tables calls through a pointer from no table", text)

    def test_what_cannot_be_bounded_fails(self):
        cases = [
            ("ping", [], "recursion through ping -> pong -> ping"),
            ("root", ["--table", "data_table", "--table", "code_table"], "no frame size for in_assembly"),
            ("root", ["--asm", "gone=4"], "gone is given but no longer in the call graph"),
        ]
        for root, options, message in cases:
            status, text = self.run_tool(root, 4096, *options)
            self.assertEqual(status, 1, message)
            self.assertIn(message, text)

    def test_assembly_and_the_bios_reserve_add_to_their_routine(self):
        tables = ["--table", "data_table", "--table", "code_table"]
        _, plain = self.run_tool("in_assembly", 4096, "--asm", "in_assembly=2000")
        self.assertTrue(plain.startswith("2000 of 4096"), plain)
        base = self.frame["root"] + self.frame["interrupt"]
        for reserve in (0, 3000):
            status, text = self.run_tool("root", 8192, *tables, "--asm", "in_assembly=0",
                                         "--bios", "interrupt=40", "--bios-reserve", str(reserve))
            self.assertEqual(status, 0, text)
            expected = max(base + 40 + reserve, self.frame["root"] + self.frame["deep"] + self.frame["use"])
            self.assertTrue(text.startswith(f"{expected} of 8192"), text)
        self.assertTrue(text.rstrip().endswith("BIOS"), text)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--readelf", required=True)
    _, tests = parser.parse_known_args(namespace=ARGS)
    unittest.main(argv=[sys.argv[0]] + tests, verbosity=2)
