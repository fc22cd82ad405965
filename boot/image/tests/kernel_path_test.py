#!/usr/bin/env python3
"""BOOTIMAGE_KERNEL_ELF given as a user gives it, one build folder per path,
all configured at once: a kernel path the build can carry gives
build/bootimage, whose version text names the file; one it cannot carry, or
a file that is not there, is refused while CMake configures, before any
build file is written, by a message naming the file and what is wrong."""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "image_reader"))
import bootimage  # noqa: E402

# (generator, a file name the build carries): what make, Ninja, the shell or
# a C string would each read otherwise, and bytes that are no printable
# ASCII. Ninja carries a : and a tab, make does not.
CARRIED = [
    ("Ninja", b"k #1 $HOME $$ \"q\" 'q' %p &a <l> `b` *?[] =v :c ${x} @x@ ~!^ {a,b}.elf"),
    ("Ninja", b"k\ttab \x01 \x7f \xff \xc3\xa9.elf"),
    ("Unix Makefiles", b"k #1 $HOME $$ \"q\" 'q' %p &a <l> `b` *?[] =v ${x} @x@ \x01 \xff.elf"),
]

# (generator, setting, file name, whether the file is there, the path the
# message names relative to the file's folder, what it says). The setting
# given untyped, as the README has it, CMake takes for a list of two paths
# when it holds ;, each made absolute (from the source folder, where CMake
# runs: @), and turns its \ into /; given as a string, it keeps the \.
UNTYPED = b"-DBOOTIMAGE_KERNEL_ELF="
STRING = b"-DBOOTIMAGE_KERNEL_ELF:STRING="
REFUSED = [
    ("Ninja", UNTYPED, b"k;semi.elf", True, b"k;@/semi.elf", b"its path holds ';'"),
    ("Ninja", UNTYPED, b"k|pipe.elf", True, b"k|pipe.elf", b"its path holds '|'"),
    ("Ninja", UNTYPED, b"k$(x).elf", True, b"k$(x).elf", b"its path holds '$('"),
    ("Ninja", UNTYPED, b"k\nline.elf", True, b"k\nline.elf", b"its path holds a line break"),
    ("Ninja", UNTYPED, b"k\rreturn.elf", True, b"k\rreturn.elf", b"its path holds a carriage return"),
    ("Ninja", STRING, b"back\\slash.elf", True, b"back\\slash.elf", b"its path holds '\\'"),
    ("Unix Makefiles", UNTYPED, b"k:colon.elf", True, b"k:colon.elf", b"its path holds ':'"),
    ("Unix Makefiles", UNTYPED, b"k\ttab.elf", True, b"k\ttab.elf", b"its path holds a tab"),
    ("Unix Makefiles", UNTYPED, b"k$(x).elf", True, b"k$(x).elf", b"its path holds '$('"),
    ("Ninja", UNTYPED, b"missing.elf", False, b"missing.elf", b"which does not exist"),
    ("Ninja", UNTYPED, b"kernel-NOTFOUND", False, b"kernel-NOTFOUND", b"which does not exist"),
    ("Ninja", UNTYPED, b"back\\slash.elf", True, b"back/slash.elf",
     b"which does not exist (CMake turns a \\ in the setting into /)"),
]


def words(text):
    """CMake wraps its messages: compare word by word."""
    return b" ".join(text.split())


def configure(args, generator, build, setting):
    # The presets are read from the folder CMake runs in.
    return subprocess.run([args.cmake, "--preset", "default", "-G", generator, "-B", build, setting],
                          cwd=args.source_dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)


def carried(args, folder, index, row):
    generator, name = row
    path = os.path.join(folder, b"carried%d" % index, name)
    os.makedirs(os.path.dirname(path))
    shutil.copy(args.kernel, path)
    build = os.path.join(folder, b"build-carried%d" % index)
    result = configure(args, generator, build, UNTYPED + path)
    if result.returncode != 0:
        return ["%r (%s): configure failed: %s" % (name, generator, result.stdout.decode(errors="replace"))]
    result = subprocess.run([args.cmake, "--build", build, "--target", "own_kernel_image", "-j4"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
    if result.returncode != 0:
        return ["%r (%s): the build failed: %s" % (name, generator, result.stdout[-2000:].decode(errors="replace"))]
    with open(os.path.join(build, b"bootimage"), "rb") as f:
        text = bootimage.Image(f.read()).version_bytes()
    expected = b"kernel proper " + name + b" (bootimage build)"
    if text != expected:
        return ["%r (%s): version text %r, expected %r" % (name, generator, text, expected)]
    return []


def refused(args, folder, index, row):
    generator, setting, name, there, named, says = row
    own = os.path.join(folder, b"refused%d" % index)
    os.makedirs(own)
    if there:
        shutil.copy(args.kernel, os.path.join(own, name))
    build = os.path.join(folder, b"build-refused%d" % index)
    result = configure(args, generator, build, setting + os.path.join(own, name))
    named = own + b"/" + named.replace(b"@", os.fsencode(os.path.abspath(args.source_dir)))
    message = words(result.stdout)
    if result.returncode == 0:
        return ["%r (%s): configure passed" % (name, generator)]
    if os.path.exists(os.path.join(build, b"build.ninja")) or os.path.exists(os.path.join(build, b"Makefile")):
        return ["%r (%s): refused only after the build files were written" % (name, generator)]
    if words(named) not in message or words(says) not in message:
        return ["%r (%s): the message does not name %r with %r: %s" % (
            name, generator, named, says, result.stdout.decode(errors="replace"))]
    return []


def main():
    parser = argparse.ArgumentParser()
    for option in ["--source-dir", "--cmake", "--kernel"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(16) as pool:
        folder = os.fsencode(folder)
        runs = [pool.submit(carried, args, folder, i, row) for i, row in enumerate(CARRIED)]
        runs += [pool.submit(refused, args, folder, i, row) for i, row in enumerate(REFUSED)]
        failures = [f for run in runs for f in run.result()]
    for f in failures:
        print("FAIL:", f)
    print("%d paths, %d failed" % (len(runs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
