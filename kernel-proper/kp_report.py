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
