#!/usr/bin/env python3
"""run_boot.py ends when asked, whatever QEMU does, and leaves nothing
behind. With a QEMU stand-in that ignores SIGINT and SIGTERM, on each road:
Ctrl-C (a SIGINT to run_boot.py alone, as `timeout` keeps QEMU out of the
terminal's process group), a second one during the grace, SIGTERM, SIGHUP
and the time limit, with a Ctrl-C during its grace too, each end the run
within seconds of the grace, dying of the signal with nothing on stderr (or
exit status 1 with the time limit's reason), no process it started left and
its temporary folders gone. A signal ignored from the start (nohup) stays
ignored. A stand-in that stops when asked ends the run well within the
grace. A Ctrl-C while grub-mkrescue makes the image, or while the QEMU
session starts, leaves nothing behind either."""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "kernel-proper"))
import kp_report  # noqa: E402
from qemu_session import GRACE  # noqa: E402
from process_tree import descendants  # noqa: E402

UP = "stand-in QEMU up"
# Shell lines before the stand-in says it is up and sleeps.
STAND_INS = {"deaf": "trap '' INT TERM\n", "obedient": ""}
SLACK = 2  # seconds beyond the grace for the run to end, on a loaded host
# Road, stand-in, run_boot.py's time limit (None: its own, not reached), the
# signals it is started with ignored, and the signals sent, each so many
# seconds after QEMU is up.
CASES = [
    ("grub", "deaf", None, (), [(0, signal.SIGINT)]),
    ("loader", "deaf", None, (), [(0, signal.SIGINT)]),
    ("uefi", "deaf", None, (), [(0, signal.SIGINT)]),
    ("uefi", "deaf", None, (), [(0, signal.SIGINT), (1, signal.SIGINT)]),
    ("loader", "deaf", None, (), [(0, signal.SIGINT), (0.2, signal.SIGTERM), (1, signal.SIGINT)]),
    ("loader", "deaf", None, (), [(0, signal.SIGTERM)]),
    ("grub", "deaf", None, (), [(0, signal.SIGHUP)]),
    ("loader", "deaf", None, (signal.SIGHUP,), [(0, signal.SIGHUP), (1, signal.SIGINT)]),
    ("loader", "deaf", 1, (), []),
    ("uefi", "deaf", 1, (), [(2, signal.SIGINT)]),
    ("loader", "obedient", None, (), [(0, signal.SIGINT)]),
]
# run_boot.py with a time limit of its own: there is no option for it.
WITH_TIME_LIMIT = ("import sys; sys.path.insert(0, %r); import run_boot; run_boot.TIME_LIMIT = %d; "
                   "sys.exit(run_boot.run())")


def identity(pid):
    """(pid, start time, name): the start time tells a reused pid apart."""
    with open("/proc/%d/stat" % pid) as f:
        name, _, fields = f.read().rpartition(")")
    return pid, int(fields.split()[19]), name.partition("(")[2]


def alive(process):
    pid, start, _ = process
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rpartition(")")[2].split()
    except FileNotFoundError:
        return False
    return fields[0] != "Z" and int(fields[19]) == start


def left_running(started):
    """Those of the processes still running once they had a while to end."""
    deadline = time.monotonic() + SLACK
    while any(map(alive, started)) and time.monotonic() < deadline:
        time.sleep(0.05)
    return [process for process in started if alive(process)]


def end_all(run, started):
    """Ends what a failed case left, so that the next test meets none of it."""
    if run.poll() is None:
        run.kill()
    run.wait()
    for process in started:
        if alive(process):
            os.kill(process[0], signal.SIGKILL)


def wait_for_text(path, text, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path) as f:
            if text in f.read():
                return True
        time.sleep(0.05)
    return False


def road_arguments(road, args, files):
    if road == "grub":
        return ["--grub-mkrescue", args.grub_mkrescue]
    if road == "loader":
        return ["--loader", files]
    return ["--ovmf-code", files, "--ovmf-vars", files]


def run_case(case, args, folder):
    road, stand_in, time_limit, ignored, signals = case
    name = "%s, %s stand-in, time limit %s, ignoring %s, signals %s" % (
        road, stand_in, time_limit, [signal.Signals(s).name for s in ignored],
        [signal.Signals(s).name for _, s in signals])
    qemu = os.path.join(folder, "qemu")
    with open(qemu, "w") as f:
        f.write("#!/bin/sh\n%secho '%s'\nexec sleep 60\n" % (STAND_INS[stand_in], UP))
    os.chmod(qemu, 0o755)
    files = os.path.join(folder, "file")
    with open(files, "wb") as f:
        f.write(bytes(512))
    tmpdir = os.path.join(folder, "tmp")
    os.mkdir(tmpdir)
    start = ([sys.executable, os.path.join(HERE, "run_boot.py")] if time_limit is None
             else [sys.executable, "-c", WITH_TIME_LIMIT % (HERE, time_limit)])
    if ignored:
        start = ["sh", "-c", "trap '' %s; exec \"$@\"" % " ".join(str(s) for s in ignored), "sh"] + start
    command = start + ["--qemu", qemu, "--image", files] + road_arguments(road, args, files)
    out_path, err_path = os.path.join(folder, "out"), os.path.join(folder, "err")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        run = subprocess.Popen(command, stdout=out, stderr=err, env=dict(os.environ, TMPDIR=tmpdir))
    started = []
    try:
        if not wait_for_text(out_path, UP, 30):
            return ["%s: QEMU did not come up" % name]
        up = time.monotonic()
        started = [identity(pid) for pid in descendants(run.pid)]
        for after, signum in signals:
            time.sleep(max(0, up + after - time.monotonic()))
            run.send_signal(signum)
        counted = [(after, signum) for after, signum in signals if signum not in ignored]
        asked = up + (time_limit if time_limit is not None else counted[0][0])
        bound = GRACE + SLACK if stand_in == "deaf" else GRACE / 2
        try:
            run.wait(max(0, asked + bound + 10 - time.monotonic()))
        except subprocess.TimeoutExpired:
            return ["%s: still running %.0f s after it was asked to end" % (name, time.monotonic() - asked)]
        took = time.monotonic() - asked
        with open(err_path) as f:
            stderr = f.read()
        if counted:
            expected = (-counted[0][1], "")
        else:
            expected = (1, "-c: %s\n" % kp_report.describe_end(None, kp_report.Report(""), time_limit))
        failures = []
        if (run.returncode, stderr) != expected or took > bound:
            failures.append("%s: exit %s after %.1f s, %r" % (name, run.returncode, took, stderr))
        if sorted(process[2] == "timeout" for process in started) != [False, True]:
            failures.append("%s: not timeout and the stand-in under the run: %r" % (name, started))
        left = left_running(started)
        if left or os.listdir(tmpdir):
            failures.append("%s: left running %r, in TMPDIR %r" % (name, left, os.listdir(tmpdir)))
        return failures
    finally:
        end_all(run, started)


# run_boot.py with a Ctrl-C that comes while its QEMU session starts, before
# the session reads QEMU's output.
WITH_CTRL_C_AT_START = ("import signal, sys, threading; sys.path.insert(0, %r); import run_boot; "
                        "start = threading.Thread.start\n"
                        "def start_after_ctrl_c(thread):\n"
                        "    signal.raise_signal(signal.SIGINT)\n"
                        "    start(thread)\n"
                        "threading.Thread.start = start_after_ctrl_c\n"
                        "sys.exit(run_boot.run())")
# A Ctrl-C before QEMU is watched: run_boot.py started as given, with a
# stand-in (deaf to the run's stop, as above) for grub-mkrescue or QEMU that
# runs the given shell line, and whether the test sends the Ctrl-C once the
# stand-in is up (else the run meets it by itself, maybe before the stand-in
# is up).
EARLY_CASES = [
    # grub-mkrescue's own temporary folder, in TMPDIR as the real one makes
    # it, goes with the run's.
    ("while the image is made", [os.path.join(HERE, "run_boot.py")], "--grub-mkrescue", "mktemp -d >/dev/null\n",
     True),
    ("while the session starts", ["-c", WITH_CTRL_C_AT_START % HERE], "--loader", "", False),
]


def run_early_case(case, folder):
    name, start, road, line, send = case
    pid_path, tmpdir = os.path.join(folder, "stand-in.pid"), os.path.join(folder, "tmp")
    os.mkdir(tmpdir)
    stand_in = os.path.join(folder, "stand-in")
    with open(stand_in, "w") as f:
        f.write("#!/bin/sh\n%s%secho $$ >'%s.new'\nmv '%s.new' '%s'\nexec sleep 60\n" % (
            STAND_INS["deaf"], line, pid_path, pid_path, pid_path))
    os.chmod(stand_in, 0o755)
    image = os.path.join(folder, "file")
    with open(image, "wb") as f:
        f.write(bytes(512))
    run = subprocess.Popen([sys.executable] + start + ["--qemu", stand_in, "--image", image, road, stand_in],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           env=dict(os.environ, TMPDIR=tmpdir))
    started = []

    def stand_in_up(timeout):
        deadline = time.monotonic() + timeout
        while not os.path.exists(pid_path) and time.monotonic() < deadline:
            time.sleep(0.05)
        if os.path.exists(pid_path) and not started:
            with open(pid_path) as f:
                started.append(identity(int(f.read())))
        return bool(started)

    try:
        if send:
            if not stand_in_up(30):
                return ["Ctrl-C %s: the stand-in did not come up" % name]
            run.send_signal(signal.SIGINT)
        try:
            _, stderr = run.communicate(timeout=GRACE + SLACK)
        except subprocess.TimeoutExpired:
            return ["Ctrl-C %s: still running" % name]
        # One the run left behind may come up only now.
        stand_in_up(SLACK)
        left = left_running(started)
        if run.returncode != -signal.SIGINT or stderr or left or os.listdir(tmpdir):
            return ["Ctrl-C %s: exit %s, %r, left running %r, in TMPDIR %r" % (
                name, run.returncode, stderr, left, os.listdir(tmpdir))]
        return []
    finally:
        end_all(run, started)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grub-mkrescue", required=True)
    args = parser.parse_args()
    # A case that raises keeps this.
    results = [["%r did not finish" % (case,)] for case in CASES]
    with tempfile.TemporaryDirectory(prefix="run-boot-stop-") as workdir:
        def case_thread(index):
            folder = os.path.join(workdir, str(index))
            os.mkdir(folder)
            results[index] = run_case(CASES[index], args, folder)
        threads = [threading.Thread(target=case_thread, args=(index,)) for index in range(len(CASES))]
        for thread in threads:
            thread.start()
        early = []
        for index, case in enumerate(EARLY_CASES):
            folder = os.path.join(workdir, "early-%d" % index)
            os.mkdir(folder)
            early += run_early_case(case, folder)
        for thread in threads:
            thread.join()
    failures = [failure for result in results for failure in result] + early
    for f in failures:
        print("FAIL:", f)
    print("%d cases, %d failed" % (len(CASES) + len(EARLY_CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
