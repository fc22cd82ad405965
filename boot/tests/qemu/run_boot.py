#!/usr/bin/env python3
"""Boots build/bootimage once under QEMU (TCG) and prints what arrives on the
serial port as it arrives, the kernel proper's report among it.

run_boot.py --qemu Q --image I --grub-mkrescue G [--] [ARGUMENT...]
    through GRUB's `linux` command;
run_boot.py --qemu Q --image I --loader L [--] [ARGUMENT...]
    through the test loader, entering the 32-bit entry at 0x100000;
run_boot.py --qemu Q --image I --ovmf-code C --ovmf-vars V [--] [ARGUMENT...]
    started by 32-bit OVMF as a PE application with the arguments as its
    load options.
The arguments, joined with spaces, become the kernel command line (with none,
the serial console; an empty one is an argument given); those that begin with
"-" go after `--`.
Exits 0 when the kernel proper reported a pass; otherwise it says why the run
did not end that way and exits 1. Ctrl-C, SIGTERM or SIGHUP stops QEMU
(killing it when it does not stop within a few seconds) and ends the run as
that signal does."""
import argparse
import os
import signal
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import grub_iso  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from loader_scenario import SERIAL, Scenario, loader_arguments  # noqa: E402
from qemu_session import Qemu  # noqa: E402

TIME_LIMIT = 60  # seconds


class LiveConsole:
    """Prints the serial text as it arrives, a whole line at a time: the
    firmware console's escapes never span a line, so each is taken out whole."""

    def __init__(self, clean):
        self._clean, self._partial = clean, ""

    def take(self, data):
        lines = (self._partial + data.decode("latin-1")).split("\n")
        self._partial = lines.pop()
        for line in lines:
            self._write(line + "\n")

    def finish(self):
        self._write(self._partial)
        self._partial = ""

    def _write(self, text):
        sys.stdout.write(self._clean(text).replace("\r\n", "\n"))
        sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qemu", required=True)
    parser.add_argument("--image", required=True)
    road = parser.add_mutually_exclusive_group(required=True)
    road.add_argument("--grub-mkrescue")
    road.add_argument("--loader")
    road.add_argument("--ovmf-code")
    parser.add_argument("--ovmf-vars")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    words = args.arguments or [SERIAL]
    command_line = " ".join(words)
    with tempfile.TemporaryDirectory(prefix="boot-") as workdir:
        if args.ovmf_code:
            if not args.ovmf_vars:
                parser.error("--ovmf-code needs --ovmf-vars")
            qemu_args = ovmf.arguments(args.ovmf_code, args.ovmf_vars, workdir, "-kernel", args.image, "-append",
                                       command_line)
        elif args.loader:
            scenario = os.path.join(workdir, "scenario.bin")
            Scenario(cmdline=command_line).write(scenario)
            qemu_args = loader_arguments(args.loader, args.image, scenario)
        else:
            qemu_args = ["-cdrom", grub_iso.make_iso(args.grub_mkrescue, args.image, workdir, words)]
        clean = ovmf.console if args.ovmf_code else (lambda text: text)
        live = LiveConsole(clean)
        with Qemu(args.qemu, qemu_args, on_output=live.take) as q:
            status = q.wait_exit(TIME_LIMIT)
            serial = clean(q.serial())
    live.finish()
    failure = ((args.grub_mkrescue and grub_iso.not_started(serial))
               or kp_report.describe_end(status, kp_report.Report(serial), TIME_LIMIT))
    if failure:
        print("%s: %s" % (os.path.basename(sys.argv[0]), failure), file=sys.stderr)
        return 1
    return 0


STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Stopped(BaseException):
    """A signal that ends the run, its number the one argument."""


def stop(signum, frame):
    """The first of these signals ends the run; later ones are ignored, so
    that they cannot cut short stopping QEMU and removing the folders."""
    for other in STOPPING_SIGNALS:
        signal.signal(other, signal.SIG_IGN)
    raise Stopped(signum)


def run():
    # A signal ignored from the start (nohup, a background job) stays so.
    for signum in STOPPING_SIGNALS:
        if signal.getsignal(signum) != signal.SIG_IGN:
            signal.signal(signum, stop)
    try:
        return main()
    except Stopped as stopped:
        # QEMU was stopped on the way out of its session. Dying of the
        # signal is what a shell reports as 128 + its number (130 for Ctrl-C).
        signum, = stopped.args
        signal.signal(signum, signal.SIG_DFL)
        os.kill(os.getpid(), signum)


if __name__ == "__main__":
    sys.exit(run())
