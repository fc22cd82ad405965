#!/usr/bin/env python3
"""Boots build/bootimage once under QEMU (TCG) and prints what arrives on the
serial port, the kernel proper's report among it.

run_boot.py --qemu Q --image I --grub-mkrescue G [ARGUMENT...]
    through GRUB's `linux` command;
run_boot.py --qemu Q --image I --loader L [ARGUMENT...]
    through the test loader, entering the 32-bit entry at 0x100000;
run_boot.py --qemu Q --image I --ovmf-code C --ovmf-vars V [ARGUMENT...]
    started by 32-bit OVMF as a PE application with the arguments as its
    load options.
The arguments become the kernel command line (default: the serial console).
Exits 0 when the kernel proper reported a pass; otherwise it says why the run
did not end that way and exits 1."""
import argparse
import os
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
    command_line = " ".join(args.arguments) or SERIAL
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
            qemu_args = ["-cdrom", grub_iso.make_iso(args.grub_mkrescue, args.image, workdir, command_line)]
        with Qemu(args.qemu, qemu_args) as q:
            status = q.wait_exit(TIME_LIMIT)
            serial = ovmf.console(q.serial()) if args.ovmf_code else q.serial()
    sys.stdout.write(serial.replace("\r\n", "\n"))
    failure = kp_report.describe_end(status, kp_report.Report(serial), TIME_LIMIT)
    if failure:
        sys.stdout.flush()
        print("%s: %s" % (os.path.basename(sys.argv[0]), failure), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
