#!/usr/bin/env python3
"""scripts/boot as its users meet it: --help prints its own usage, and a
mistaken option is refused with that usage, before anything is built; the
options end at the first kernel word or at `--`, and the kernel words reach
run_boot.py and, through GRUB's `linux`, the kernel command line intact, an
empty word too, and their bytes whatever the locale; words that would not
reach the kernel whole are refused before QEMU starts; run_boot.py prints
the serial text while QEMU still runs and Ctrl-C ends it and QEMU quietly;
a boot of a kernel proper of one's own that does not end as the stand-in's
pass, or an image GRUB refuses, says why, with exit status 1."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "qemu"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import kp_report  # noqa: E402
from process_tree import descendants  # noqa: E402
import run_boot  # noqa: E402

USAGE_START = "usage: scripts/boot [--loader | --uefi] [--] [KERNEL COMMAND LINE...]\n"
HELP = [["--help"], ["-h"], ["--uefi", "--help"], ["--loader", "-h", "quiet"]]
# Arguments and the reason given on the first line of stderr.
REFUSALS = [
    (["--foo"], "unknown option --foo"),
    (["-x", "quiet"], "unknown option -x"),
    (["--loader", "--foo", "--help"], "unknown option --foo"),
    (["--uefi", "--loader"], "one road at most: --uefi, then --loader"),
    (["--loader", "--loader"], "one road at most: --loader, then --loader"),
]
# Arguments, the road option run_boot.py gets and the kernel words after its `--`.
FORWARDED = [
    ([], "--grub-mkrescue", []),
    (["quiet", "--help"], "--grub-mkrescue", ["quiet", "--help"]),
    (["quiet", "--", "-x"], "--grub-mkrescue", ["quiet", "--", "-x"]),
    (["--loader", "--", "-x", "--uefi"], "--loader", ["-x", "--uefi"]),
    (["--uefi", "--", "--", "word"], "--ovmf-code", ["--", "word"]),
    ([""], "--grub-mkrescue", [""]),
    (["--loader", "", ""], "--loader", ["", ""]),
]
# Kernel words given to run_boot.py after `--`, and the command line that
# follows "BOOT_IMAGE=/bootimage " in the stand-in's report: GRUB's script
# syntax leaves each word as it stands, and GRUB's `linux` puts a word that
# holds a space in double quotes and a backslash before each \, " and '.
COMMAND_LINES = [
    (["-x", "--loader", "word"], "-x --loader word"),
    (["h=$HOME", "semi;colon", "#hash", "back\\slash", "it's", "a}b", "{", "a b", 'q"q', "$(x)`y`"],
     'h=$HOME semi;colon #hash back\\\\slash it\\\'s a}b { "a b" q\\"q $(x)`y`'),
    ([""], ""),
    (["", ""], " "),
    # GRUB's own marker for `boot` coming back, as a kernel word.
    (["note=GRUB-BOOT-RETURNED", "GRUB-BOOT-RETURNED"], "note=GRUB-BOOT-RETURNED GRUB-BOOT-RETURNED"),
    # The image's 2047 bytes, less one and whole, the words as GRUB writes them.
    (["a" * 2024], "a" * 2024),
    (["a" * 2025], "a" * 2025),
    (["a" * 2023 + "\\"], "a" * 2023 + "\\\\"),
    (["a" * 2021 + " b"], '"' + "a" * 2021 + ' b"'),
]
# Why run_boot.py refuses, before QEMU starts, the words given after `--` on
# a road, from the stand-in image or a copy whose command_line_max is set to
# another limit.
TOO_LONG = "the command line would reach the kernel as %d bytes (%s), more than the %d of the image's command_line_max"
BY_GRUB = "GRUB's \"BOOT_IMAGE=/bootimage\" and the words as it writes them"
AS_UTF8 = "the UTF-8 the EFI stub makes of the words"
AS_GIVEN = "the words as they stand"
GRUB, LOADER = ["--grub-mkrescue", "grub-mkrescue"], ["--loader", "loader"]
UEFI = ["--ovmf-code", "code.fd", "--ovmf-vars", "vars.fd"]
WORD_REFUSALS = [
    (GRUB, None, ["a" * 2026], TOO_LONG % (2048, BY_GRUB, 2047)),
    (GRUB, None, ["a" * 2024 + "\\"], TOO_LONG % (2048, BY_GRUB, 2047)),
    (GRUB, None, ["a" * 2022 + " b"], TOO_LONG % (2048, BY_GRUB, 2047)),
    (GRUB, None, ["a" * 1000, "\u00fc" * 513], TOO_LONG % (2049, BY_GRUB, 2047)),
    (GRUB, None, ["a\rb"], "a word holds a carriage return, which GRUB's script reader drops"),
    (LOADER, None, ["a" * 1024, "b" * 1023], TOO_LONG % (2048, AS_GIVEN, 2047)),
    (LOADER, 100, ["a" * 101], TOO_LONG % (101, AS_GIVEN, 100)),
    (UEFI, None, ["a" * 2048], TOO_LONG % (2048, AS_UTF8, 2047)),
    (UEFI, None, ["a" * 2044, "\u00fc"], TOO_LONG % (2049, AS_UTF8, 2047)),
    (UEFI, None, ["quiet", "a\nb"], "a word holds a line feed, where the EFI stub ends the command line"),
]
# In a C locale Python gives a word outside ASCII as surrogate escapes.
C_LOCALE = dict(os.environ, LC_ALL="C", PYTHONUTF8="0", PYTHONCOERCECLOCALE="0")
UEFI_WARNING = ("run_boot.py: warning: the firmware makes each byte of the command line one character, so a byte of "
                "0x80 or above reaches the kernel as that byte read as Latin-1 and written as UTF-8 (c3 arrives as "
                "c3 83)\n")
HELLO = "own kernel proper here"


def link_tools(bin_dir, tools):
    for tool in tools:
        os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))


def write_script(path, body):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def run_script(script, bin_dir, arguments):
    return subprocess.run([os.path.join(bin_dir, "bash"), script] + arguments, env={"PATH": bin_dir},
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def check_options_before_build(source_dir):
    """With only bash, dirname and cat to run, a script that went on to
    install, configure or build would fail, and say so on stderr."""
    failures = []
    script = os.path.join(source_dir, "scripts", "boot")
    with tempfile.TemporaryDirectory(prefix="boot-usage-") as bin_dir:
        link_tools(bin_dir, ["bash", "dirname", "cat"])
        usage = run_script(script, bin_dir, ["--help"]).stdout
        for arguments in HELP:
            result = run_script(script, bin_dir, arguments)
            if (result.returncode != 0 or not result.stdout.startswith(USAGE_START)
                    or "-DBOOTIMAGE_KERNEL_ELF= goes back" not in result.stdout or result.stderr):
                failures.append("scripts/boot %s: exit %d, %r, %r" % (" ".join(arguments), result.returncode,
                                                                       result.stdout, result.stderr))
        for arguments, reason in REFUSALS:
            result = run_script(script, bin_dir, arguments)
            first, _, rest = result.stderr.partition("\n")
            if (result.returncode != 2 or result.stdout or not first.startswith("scripts/boot: " + reason)
                    or rest != usage):
                failures.append("scripts/boot %s: exit %d, %r, %r" % (" ".join(arguments), result.returncode,
                                                                       result.stdout, result.stderr))
    return failures


def check_forwarded_words(source_dir):
    """scripts/boot in a tree where installing, configuring, building and the
    image reader do nothing and python3 writes out the arguments it would
    give run_boot.py."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="boot-words-") as tree:
        bin_dir = os.path.join(tree, "bin")
        os.mkdir(bin_dir)
        link_tools(bin_dir, ["bash", "dirname", "sed"])
        for tool in ["cmake", "grub-mkrescue", "qemu-system-i386"]:
            write_script(os.path.join(bin_dir, tool), "")
        write_script(os.path.join(bin_dir, "python3"), 'printf "%s\\0" "$@"\n')
        write_script(os.path.join(tree, "scripts", "install-deps"), "")
        write_script(os.path.join(tree, "tools", "image_reader", "bootimage.py"), "")
        os.mkdir(os.path.join(tree, "build"))
        open(os.path.join(tree, "build", "CMakeCache.txt"), "w").close()
        script = os.path.join(tree, "scripts", "boot")
        shutil.copy(os.path.join(source_dir, "scripts", "boot"), script)
        for arguments, road, words in FORWARDED:
            result = run_script(script, bin_dir, arguments)
            # run_boot.py --qemu Q --image I ROAD... -- WORDS...
            argv = result.stdout.split("\0")[:-1]
            if (result.returncode != 0 or result.stderr or argv[5:6] != [road] or "--" not in argv
                    or argv[argv.index("--") + 1:] != words):
                failures.append("scripts/boot %s: exit %d, run_boot.py got %r, %r" % (
                    " ".join(arguments), result.returncode, argv, result.stderr))
    return failures


def run_boot_command(args, image, *arguments):
    return [sys.executable, run_boot.__file__, "--qemu", args.qemu, "--image", image,
            "--grub-mkrescue", args.grub_mkrescue] + list(arguments)


def check_command_lines(args):
    """The stand-in booted through GRUB once per row, all at once, reports
    its command line."""
    runs = [subprocess.Popen(run_boot_command(args, args.stand_in_image, "--", *words), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True) for words, _ in COMMAND_LINES]
    failures = []
    for run, (words, expected) in zip(runs, COMMAND_LINES):
        out, err = run.communicate()
        command_line = kp_report.Report(out).values.get("cmdline")
        if run.returncode != 0 or command_line != "BOOT_IMAGE=/bootimage " + expected:
            failures.append("words %r: exit %d, command line %r, %r" % (words, run.returncode, command_line, err))
    return failures


def check_refused_words(args):
    """No QEMU is started for words that would not reach the kernel whole:
    the one given does not exist."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="boot-words-") as workdir:
        with open(args.stand_in_image, "rb") as f:
            image = bytearray(f.read())
        for road, limit, words, reason in WORD_REFUSALS:
            path = args.stand_in_image
            if limit is not None:
                path = os.path.join(workdir, "bootimage-%d" % limit)
                image[0x238:0x23C] = limit.to_bytes(4, "little")
                with open(path, "wb") as f:
                    f.write(image)
            result = subprocess.run([sys.executable, run_boot.__file__, "--qemu", os.path.join(workdir, "no-qemu"),
                                     "--image", path] + road + ["--"] + words, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            if (result.returncode != 2 or result.stdout
                    or result.stderr != "run_boot.py: %s: refused, nothing booted\n" % reason):
                failures.append("%s words of %r bytes: exit %d, %r, %r" % (road[0], [len(w) for w in words],
                                                                            result.returncode, result.stdout,
                                                                            result.stderr))
    return failures


def check_c_locale(args):
    """In a C locale, words outside ASCII and of no encoding at all reach
    the kernel as their bytes: through GRUB (the stand-in prints each byte
    outside ASCII as "?"), and under OVMF with the warning of how they
    arrive, the line at the image's limit whole; the live console writes
    the serial bytes as they came."""
    def run(road, words):
        return subprocess.Popen([sys.executable, run_boot.__file__, "--qemu", args.qemu, "--image",
                                 args.stand_in_image] + road + ["--"] + words, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=C_LOCALE)
    runs = [(run(["--grub-mkrescue", args.grub_mkrescue], [b"\xc3\xbc", b"\xe2\x82\xac\xff"]),
             "BOOT_IMAGE=/bootimage ?? ????", ""),
            (run(["--ovmf-code", args.ovmf_code, "--ovmf-vars", args.ovmf_vars], [b"\xc3\xbc", b"a" * 2042]),
             "???? " + "a" * 2042, UEFI_WARNING)]
    failures = []
    for (boot, expected, warning), road in zip(runs, ["GRUB", "OVMF"]):
        out, err = boot.communicate()
        command_line = kp_report.Report(out.decode("latin-1")).values.get("cmdline")
        if boot.returncode != 0 or command_line != expected or err.decode("latin-1") != warning:
            failures.append("C locale, %s: exit %d, command line %r, %r" % (road, boot.returncode, command_line,
                                                                           err))
    console = subprocess.run([sys.executable, "-c", "import run_boot\n"
                              "console = run_boot.LiveConsole(lambda text: text)\n"
                              "console.take(b'\\xc3\\xbc\\r\\n\\xff')\n"
                              "console.finish()"],
                             cwd=os.path.dirname(run_boot.__file__), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=C_LOCALE)
    if console.returncode != 0 or console.stdout != b"\xc3\xbc\n\xff" or console.stderr:
        failures.append("C locale, live console: exit %d, %r, %r" % (console.returncode, console.stdout,
                                                                     console.stderr))
    return failures


def check_grub_refusal(args):
    """An image GRUB's `linux` refuses: the run names GRUB's error at once,
    rather than wait for a kernel proper that never started."""
    with tempfile.TemporaryDirectory(prefix="boot-refused-") as workdir:
        image = os.path.join(workdir, "bootimage")
        with open(image, "wb") as f:
            f.write(bytes(4096))
        started = time.monotonic()
        result = subprocess.run(run_boot_command(args, image), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
    waited = time.monotonic() - started
    reason = "run_boot.py: GRUB did not start the image (error: invalid magic number.)\n"
    if result.returncode != 1 or result.stderr != reason or waited >= run_boot.TIME_LIMIT:
        return ["refused image: exit %d after %.0f s, %r, %r" % (result.returncode, waited, result.stdout,
                                                                  result.stderr)]
    return []


def gone(pid, timeout=10):
    """True once pid has ended and was reaped (or is a zombie)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rpartition(")")[2].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


def check_live_serial_and_interrupt(args):
    """The hanging kernel's hello is printed while QEMU runs on: it comes
    before run_boot.py's time limit, which alone would end the run. Then
    Ctrl-C, a SIGINT to run_boot.py alone (`timeout` keeps QEMU out of the
    terminal's process group): run_boot.py stops QEMU and dies of SIGINT,
    which a shell reports as status 130, with nothing on stderr."""
    started = time.monotonic()
    run = subprocess.Popen(run_boot_command(args, args.hanging_kernel_image), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    seen = []
    for line in run.stdout:
        seen.append(line)
        if HELLO in line:
            break
    waited = time.monotonic() - started
    if HELLO not in "".join(seen) or waited >= run_boot.TIME_LIMIT or run.poll() is not None:
        run.send_signal(signal.SIGINT)
        run.communicate(timeout=30)
        return ["live serial: after %.0f s, exit %s, %r" % (waited, run.returncode, "".join(seen))]
    qemu = [pid for pid in descendants(run.pid) if os.path.basename(os.readlink("/proc/%d/exe" % pid))
            == os.path.basename(args.qemu)]
    run.send_signal(signal.SIGINT)
    _, err = run.communicate(timeout=30)
    if len(qemu) != 1 or not gone(qemu[0]) or run.returncode != -signal.SIGINT or err:
        return ["Ctrl-C: QEMU %r, exit %s, %r" % (qemu, run.returncode, err)]
    return []


def check_own_kernel(args):
    result = subprocess.run(run_boot_command(args, args.own_kernel_image),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    reason = ("run_boot.py: the kernel proper wrote 0x12 to isa-debug-exit (QEMU exit status 37, twice the value "
              "plus one); the stand-in writes 0x10 when its checks pass\n")
    if result.returncode != 1 or HELLO + "\n" not in result.stdout or result.stderr != reason:
        return ["own kernel: exit %d, serial %r, %r" % (result.returncode, result.stdout, result.stderr)]
    return []


def main():
    parser = argparse.ArgumentParser()
    for option in ["--source-dir", "--qemu", "--grub-mkrescue", "--ovmf-code", "--ovmf-vars", "--own-kernel-image",
                   "--hanging-kernel-image", "--stand-in-image"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    failures = (check_options_before_build(args.source_dir) + check_forwarded_words(args.source_dir)
                + check_command_lines(args) + check_refused_words(args) + check_c_locale(args)
                + check_grub_refusal(args) + check_live_serial_and_interrupt(args) + check_own_kernel(args))
    for f in failures:
        print("FAIL:", f)
    print("%d checks, %d failed" % (len(HELP) + len(REFUSALS) + len(FORWARDED) + len(COMMAND_LINES)
                                    + len(WORD_REFUSALS) + 3 + 4, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
