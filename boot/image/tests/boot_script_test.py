#!/usr/bin/env python3
"""scripts/boot as its users meet it: --help prints its own usage before it
builds anything, and a boot of a kernel proper of one's own that does not end
as the stand-in's pass says why, with exit status 1."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def check_usage(source_dir):
    """With only bash, dirname and cat to run, a script that went on to
    install, configure or build would fail."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="boot-usage-") as bin_dir:
        for tool in ["bash", "dirname", "cat"]:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        script = os.path.join(source_dir, "scripts", "boot")
        for option in ["--help", "-h"]:
            result = subprocess.run([os.path.join(bin_dir, "bash"), script, option], env={"PATH": bin_dir},
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if (result.returncode != 0 or not result.stdout.startswith("usage: scripts/boot [--loader | --uefi]")
                    or "-DBOOTIMAGE_KERNEL_ELF= goes back" not in result.stdout or result.stderr):
                failures.append("scripts/boot %s: exit %d, %r, %r" % (option, result.returncode, result.stdout,
                                                                       result.stderr))
    return failures


def check_own_kernel(args):
    result = subprocess.run([sys.executable, os.path.join(args.source_dir, "boot", "tests", "qemu", "run_boot.py"),
                             "--qemu", args.qemu, "--image", args.own_kernel_image,
                             "--grub-mkrescue", args.grub_mkrescue],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    reason = ("run_boot.py: the kernel proper wrote 0x12 to isa-debug-exit (QEMU exit status 37, twice the value "
              "plus one); the stand-in writes 0x10 when its checks pass\n")
    if result.returncode != 1 or "own kernel proper here\n" not in result.stdout or result.stderr != reason:
        return ["own kernel: exit %d, serial %r, %r" % (result.returncode, result.stdout, result.stderr)]
    return []


def main():
    parser = argparse.ArgumentParser()
    for option in ["--source-dir", "--qemu", "--grub-mkrescue", "--own-kernel-image"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    failures = check_usage(args.source_dir) + check_own_kernel(args)
    for f in failures:
        print("FAIL:", f)
    print("3 checks, %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
