"""Reads the report the kernel proper writes on COM1: one "KP key=value" line
per fact. Boot tests import it."""
import re

LINE = re.compile(r"^KP ([A-Za-z0-9_.]+)=(.*?)\r?$", re.M)

# isa-debug-exit status values as QEMU's exit status: (value << 1) | 1.
QEMU_EXIT_PASS = (0x10 << 1) | 1
QEMU_EXIT_FAIL = (0x11 << 1) | 1


class Report:
    def __init__(self, serial_text):
        self.lines = LINE.findall(serial_text)
        self.values = {}
        for key, value in self.lines:
            self.values.setdefault(key, value)

    def __getitem__(self, key):
        return self.values[key]

    def __contains__(self, key):
        return key in self.values

    def number(self, key):
        return int(self.values[key], 0)

    def all(self, key):
        """Every value of a key that may repeat (setup_data)."""
        return [value for k, value in self.lines if k == key]

    def passed(self):
        return self.values.get("result") == "pass"


def passing_report(status, serial, boot="boot"):
    """The report of a boot that must end as a passing kernel proper; an
    AssertionError with the whole console text when it did not."""
    report = Report(serial)
    if status != QEMU_EXIT_PASS or not report.passed():
        raise AssertionError("%s did not reach a passing kernel proper (status %s):\n%s" % (boot, status, serial))
    return report


def describe_end(status, report, time_limit):
    """Why a boot did not end as the stand-in's passing run, for a person
    who booted a kernel proper of their own; None when it did. status is
    QEMU's exit status, None when QEMU was still running at time_limit."""
    if status == QEMU_EXIT_PASS and report.passed():
        return None
    if status is None:
        return ("QEMU did not end within %d s: the stand-in kernel proper ends the run through isa-debug-exit "
                "(a write to I/O port 0xf4); a kernel that halts, waits or loops instead is stopped here" % time_limit)
    if status == QEMU_EXIT_PASS:
        return ("the kernel proper wrote the stand-in's pass, 0x10, to isa-debug-exit, "
                "but reported no \"KP result=pass\" line")
    if status == QEMU_EXIT_FAIL:
        return "the kernel proper failed its checks (isa-debug-exit 0x11, QEMU exit status 35): see its KP lines"
    if status > 0 and status % 2 == 1:
        return ("the kernel proper wrote 0x%x to isa-debug-exit (QEMU exit status %d, twice the value plus one); "
                "the stand-in writes 0x10 when its checks pass" % ((status - 1) // 2, status))
    if status == 0:
        return ("QEMU ended with status 0, not through isa-debug-exit: the machine reset or powered off "
                "(QEMU runs with -no-reboot, so a reset, a triple fault among them, ends it)")
    return "QEMU failed with exit status %d before the kernel proper ended the run" % status
