#!/usr/bin/env python3
"""Runs the host shell on a script and compares its output and exit status.

The shell runs in the module directory, so that its messages name modules
by paths that do not depend on where the build lies.
"""
import difflib
import subprocess
import sys


def main():
    program, modules, script, expected_path, expected_status = sys.argv[1:6]
    with open(script) as commands:
        run = subprocess.run([program, "--modules", "."], cwd=modules, stdin=commands,
                             capture_output=True, text=True, timeout=60)
    with open(expected_path) as f:
        expected = f.read()
    failed = False
    if run.stdout != expected:
        sys.stdout.writelines(difflib.unified_diff(
            expected.splitlines(True), run.stdout.splitlines(True), "expected", "actual"))
        failed = True
    if run.returncode != int(expected_status):
        print(f"exit status {run.returncode}, expected {expected_status}; stderr: {run.stderr}")
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
