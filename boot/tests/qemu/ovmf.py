"""QEMU arguments for 32-bit OVMF: q35 with SMM, the Secure-Boot-capable
code in pflash and a fresh copy of the variable store for each run. Its
console reaches the serial port wrapped in ANSI escapes."""
import contextlib
import os
import re
import shutil
import sys
import tempfile
import time

from qemu_session import Qemu

ANSI = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")


def arguments(code, vars_template, workdir, *boot_source):
    vars_copy = os.path.join(workdir, "vars.fd")
    shutil.copy(vars_template, vars_copy)
    return ["-machine", "q35,smm=on", "-nodefaults",
            "-global", "driver=cfi.pflash01,property=secure,value=on",
            "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + code,
            "-drive", "if=pflash,format=raw,unit=1,file=" + vars_copy] + list(boot_source)


def require_firmware(*paths):
    """Ends the run when a firmware file is missing: no boot test passes without it."""
    for path in paths:
        if not os.path.isfile(path):
            sys.exit("missing firmware file %s: run scripts/install-deps" % path)


def console(serial):
    """The serial text without the firmware console's escapes."""
    return ANSI.sub("", serial)


def boot_side_by_side(qemu, code, vars_template, runs, timeout=90):
    """Boots each run (a list of further QEMU arguments) at the same time,
    each with its own variable store; returns (exit status, console text)
    per run, the status None when the run did not end in time."""
    with contextlib.ExitStack() as stack:
        sessions = []
        for run in runs:
            workdir = stack.enter_context(tempfile.TemporaryDirectory(prefix="ovmf-run-"))
            sessions.append(stack.enter_context(Qemu(qemu, arguments(code, vars_template, workdir, *run))))
        deadline = time.monotonic() + timeout
        results = []
        for q in sessions:
            status = q.wait_exit(max(1, deadline - time.monotonic()))
            results.append((status, console(q.serial())))
        return results
