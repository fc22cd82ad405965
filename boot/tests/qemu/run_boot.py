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
A command line that would not reach the kernel whole is refused before QEMU
starts, with exit status 2: one longer, as the road hands it over, than the
image's command_line_max; through GRUB, a word that holds a carriage return,
which GRUB's script reader drops; under OVMF, one that holds a line feed,
where the EFI stub ends the line. Under OVMF a byte of 0x80 or above reaches
the kernel as that byte read as Latin-1 and written as UTF-8, with a warning.
Exits 0 when the kernel proper reported a pass; otherwise it says why the run
did not end that way and exits 1. Ctrl-C, SIGTERM or SIGHUP stops QEMU
(killing it when it does not stop within a few seconds) and ends the run as
that signal does."""
import signal

if __name__ == "__main__" and signal.getsignal(signal.SIGINT) is signal.default_int_handler:
    # Until run() takes charge, a Ctrl-C while the modules load ends the run
    # at once, as it ends any command: there is nothing to stop yet.
    signal.signal(signal.SIGINT, signal.SIG_DFL)

import argparse  # noqa: E402
import os  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "image_reader"))
import bootimage  # noqa: E402
import grub_iso  # noqa: E402
import kp_report  # noqa: E402
import ovmf  # noqa: E402
from loader_scenario import SERIAL, Scenario, loader_arguments  # noqa: E402
from qemu_session import STOP_SIGNALS, Qemu  # noqa: E402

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
        # The bytes as they came, which the locale's encoding may not hold.
        sys.stdout.buffer.write(self._clean(text).replace("\r\n", "\n").encode("latin-1"))
        sys.stdout.buffer.flush()


def command_line_max(image):
    """The longest command line the image takes, from its boot-protocol
    header; None for a file without that header, which no road starts."""
    with open(image, "rb") as f:
        try:
            return bootimage.protocol_header(f.read(bootimage.HEADER_END))["command_line_max"]
        except bootimage.ImageError:
            return None


def refusal(args, words):
    """Why the words would not reach the kernel whole on this road; None
    when they would."""
    raw = [os.fsencode(word) for word in words]
    if args.grub_mkrescue:
        if any(b"\r" in word for word in raw):
            return "a word holds a carriage return, which GRUB's script reader drops"
        line = grub_iso.kernel_command_line(raw)
        handed = "GRUB's \"BOOT_IMAGE=/bootimage\" and the words as it writes them"
    elif args.ovmf_code:
        if any(b"\n" in word for word in raw):
            return "a word holds a line feed, where the EFI stub ends the command line"
        # The firmware makes each byte one UTF-16 unit; the stub writes them as UTF-8.
        line = b" ".join(raw).decode("latin-1").encode()
        handed = "the UTF-8 the EFI stub makes of the words"
    else:
        line, handed = b" ".join(raw), "the words as they stand"
    limit = command_line_max(args.image)
    if limit is not None and len(line) > limit:
        return ("the command line would reach the kernel as %d bytes (%s), more than the %d of the image's "
                "command_line_max" % (len(line), handed, limit))
    return None


def uefi_warning(words):
    """How a byte of 0x80 or above arrives under OVMF; None without one."""
    high = [byte for word in words for byte in os.fsencode(word) if byte >= 0x80]
    if not high:
        return None
    return ("warning: the firmware makes each byte of the command line one character, so a byte of 0x80 or above "
            "reaches the kernel as that byte read as Latin-1 and written as UTF-8 (%02x arrives as %s)"
            % (high[0], bytes([high[0]]).decode("latin-1").encode().hex(" ")))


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
    program = os.path.basename(sys.argv[0])
    refused = refusal(args, words)
    if refused:
        print("%s: %s: refused, nothing booted" % (program, refused), file=sys.stderr)
        return 2
    warning = args.ovmf_code and uefi_warning(words)
    if warning:
        print("%s: %s" % (program, warning), file=sys.stderr)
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
    # GRUB's halt after its marker ends QEMU with status 0, never through
    # isa-debug-exit.
    failure = ((args.grub_mkrescue and status == 0 and grub_iso.not_started(serial))
               or kp_report.describe_end(status, kp_report.Report(serial), TIME_LIMIT))
    if failure:
        print("%s: %s" % (program, failure), file=sys.stderr)
        return 1
    return 0


class Stopped(BaseException):
    """A signal that ends the run, its number the one argument."""


def stop(signum, frame):
    """The first of these signals ends the run; later ones are ignored, so
    that they cannot cut short stopping QEMU and removing the folders."""
    for other in STOP_SIGNALS:
        signal.signal(other, signal.SIG_IGN)
    raise Stopped(signum)


def run():
    # A signal ignored from the start (nohup, a background job) stays so.
    for signum in STOP_SIGNALS:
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
