#!/usr/bin/env python3
"""Counts the instructions the legacy road executes from the image's 32-bit
entry to the kernel proper's first instruction (QEMU TCG with the counting
plugin, deterministic under -icount), and next to it the instructions the
image's XZ decoder needs for the same payload on the host (callgrind on
decode_payload), so that what is not decoding shows as the difference.

measure.py --qemu Q --plugin P --loader L --image I --kernel K --payload C
           --decoder D --valgrind V"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "boot", "tests", "qemu"))
import boot_image  # noqa: E402
from loader_scenario import SERIAL, Scenario, loader_arguments  # noqa: E402

LOAD = 0x100000


def boot_instructions(args, workdir, scenario, stop):
    path = os.path.join(workdir, "scenario.bin")
    scenario.write(path)
    log = os.path.join(workdir, "plugin.log")
    subprocess.run(["timeout", "120", args.qemu, "-accel", "tcg", "-m", "256", "-display", "none",
                    "-serial", "null", "-monitor", "none", "-no-reboot",
                    "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                    "-icount", "shift=0,align=off,sleep=off",
                    "-plugin", "%s,start=%#x,stop=%#x" % (args.plugin, LOAD, stop), "-d", "plugin", "-D", log]
                   + loader_arguments(args.loader, args.image, path), check=False)
    with open(log) as f:
        text = f.read()
    found = re.search(r"instructions=(\d+)( \(stop not reached\))?", text)
    if not found or found.group(2):
        sys.exit("the boot never reached the kernel proper at %#x: %s" % (stop, text))
    return int(found.group(1))


def decoder_instructions(args, workdir):
    out = os.path.join(workdir, "callgrind.out")
    subprocess.run([args.valgrind, "--tool=callgrind", "--callgrind-out-file=" + out,
                    "--toggle-collect=*decode_once*", args.decoder, args.payload],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("qemu", "plugin", "loader", "image", "kernel", "payload", "decoder", "valgrind"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    image = boot_image.BootImage(args.image, args.kernel)
    with tempfile.TemporaryDirectory(prefix="boot-instructions-") as workdir:
        nokaslr = boot_instructions(args, workdir, Scenario(cmdline=SERIAL + " nokaslr"),
                                    image.aligned_output(LOAD) + image.entry_offset)
        # One usable slot, at 32 MiB: the randomised road with a known end.
        one_slot = Scenario(flags=1, cmdline=SERIAL)
        one_slot.memory_map((0, 0x9FC00, 1), (0x1800000, 0x1800000, 1))
        randomised = boot_instructions(args, workdir, one_slot, 0x2000000 + image.entry_offset)
        decoder = decoder_instructions(args, workdir)
    print("payload: %d bytes packed, %d decoded" % (image.payload_length, image.unpacked_length))
    print("%-44s %12s %12s" % ("", "nokaslr", "randomised"))
    print("%-44s %12d %12d" % ("32-bit entry to kernel proper (QEMU TCG)", nokaslr, randomised))
    print("%-44s %12d %12d" % ("XZ decoder alone (callgrind, host)", decoder, decoder))
    print("%-44s %12d %12d" % ("everything else", nokaslr - decoder, randomised - decoder))
    print("%-44s %11.1f%% %11.1f%%" % ("share of the decoder", 100.0 * decoder / nokaslr, 100.0 * decoder / randomised))


if __name__ == "__main__":
    main()
