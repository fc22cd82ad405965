#!/usr/bin/env python3
"""build_banner_test.py CMAKE SOURCE_DIR

The build banner follows SOURCE_DATE_EPOCH, and without it the last commit's
time as git gives it, never the clock: two configures of the same sources
make the same banner and so the same image. A SOURCE_DATE_EPOCH that is no
count of seconds stops the configure."""
import datetime
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COMPILER = "GNU 12.2.0"


def banner(cmake, source_dir, epoch):
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = epoch
    result = subprocess.run([cmake, "-DSOURCE_DIR=" + source_dir, "-DCOMPILER=" + COMPILER,
                             "-P", os.path.join(HERE, "print_build_banner.cmake")],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return result.returncode, result.stderr.rstrip("\n")


def git(source_dir, *args):
    return subprocess.run(["git", *args], cwd=source_dir, stdout=subprocess.PIPE, check=True,
                          text=True).stdout.strip()


def date_of(epoch):
    return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def main():
    cmake, source_dir = sys.argv[1:]
    commit = git(source_dir, "rev-parse", "--short=12", "HEAD")
    commit_time = int(git(source_dir, "log", "-1", "--format=%ct"))
    failures = []

    def expect(what, epoch, date):
        status, first = banner(cmake, source_dir, epoch)
        time.sleep(1.1)  # a banner that took the clock would now differ
        _, second = banner(cmake, source_dir, epoch)
        text = "bootimage commit %s (%s) of %s" % (commit, COMPILER, date)
        if status != 0 or first != text.ljust(198) or second != first:
            failures.append("%s: %r then %r, expected %r" % (what, first, second, text))

    expect("SOURCE_DATE_EPOCH=1700000000", "1700000000", "2023-11-14 22:13:20 UTC")
    expect("SOURCE_DATE_EPOCH=0", "0", "1970-01-01 00:00:00 UTC")
    expect("SOURCE_DATE_EPOCH unset", None, date_of(commit_time))

    malformed = ["yesterday", "-5", ""]
    for bad in malformed:
        status, text = banner(cmake, source_dir, bad)
        if status == 0 or "SOURCE_DATE_EPOCH is \"%s\": it must be a count of seconds" % bad not in text:
            failures.append("SOURCE_DATE_EPOCH=%r: exit %d, %r" % (bad, status, text))

    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (3 + len(malformed) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
