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


class Run:
    """One boot of boot_side_by_side: its further QEMU arguments, and the
    console text that ends it when QEMU is not expected to end by itself."""

    def __init__(self, arguments, until=None):
        self.arguments, self.until = list(arguments), until


def boot_side_by_side(qemu, code, vars_template, runs, timeout=110):
    """Boots the runs at the same time, each with its own copy of the
    variable store; returns (exit status, console text) per run. The status
    is None when QEMU did not end in time, or was stopped at the run's text."""
    with contextlib.ExitStack() as stack:
        sessions = []
        for run in runs:
            workdir = stack.enter_context(tempfile.TemporaryDirectory(prefix="ovmf-run-"))
            sessions.append(stack.enter_context(Qemu(qemu, arguments(code, vars_template, workdir, *run.arguments))))
        deadline = time.monotonic() + timeout
        results = []
        for run, q in zip(runs, sessions):
            left = max(1, deadline - time.monotonic())
            status = q.wait_exit(left) if run.until is None else (q.wait_for(run.until, left) and None)
            results.append((status, console(q.serial())))
        return results
