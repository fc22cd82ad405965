"""One run of qemu-system-i386 (TCG, SeaBIOS) for the boot tests: the serial
port is captured as it comes, QMP answers on a socket (memory dumps, register
state, key presses), isa-debug-exit ends the run. Always under `timeout`;
closing the session ends QEMU within a few seconds, even a QEMU that does
not stop when asked."""
import contextlib
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time

HARD_LIMIT = 120  # seconds; nothing here takes more than a few
GRACE = 3  # seconds QEMU has to stop when asked, before it is killed
# timeout kills QEMU this long after it asked it to stop (at its limit or
# when closed), which holds even when this process is gone by then.
KILL_AFTER = 2 * GRACE
# Signals that stop a run; a close holds them off, so that their handlers
# cannot end it half done.
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


@contextlib.contextmanager
def signals_held():
    """Signals with a handler of this process (Ctrl-C's KeyboardInterrupt
    among them) are kept while the block runs and taken after it. Handlers
    run in the main thread alone, and only it may change them."""
    held = []
    previous = {}
    if threading.current_thread() is threading.main_thread():
        for signum in STOP_SIGNALS:
            if callable(signal.getsignal(signum)):
                previous[signum] = signal.signal(signum, lambda signum, frame: held.append(signum))
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)
        for signum in held:
            signal.raise_signal(signum)


class Qemu:
    def __init__(self, qemu, args, memory_mb=256, on_output=None):
        """on_output, when given, is called from the reading thread with each
        piece of QEMU's output as it comes."""
        self.workdir = tempfile.TemporaryDirectory(prefix="qemu-boot-")
        self.qmp_path = os.path.join(self.workdir.name, "qmp.sock")
        self.command = ["timeout", "-k", str(KILL_AFTER), str(HARD_LIMIT), qemu, "-accel", "tcg",
                        "-m", str(memory_mb), "-display", "none", "-serial", "stdio", "-monitor", "none", "-no-reboot",
                        "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                        "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path] + list(args)
        self._output = bytearray()
        self._on_output = on_output
        self._changed = threading.Condition()
        self._qmp = None
        self._reader = threading.Thread(target=self._read, daemon=True)
        running = False
        try:
            # A signal while QEMU starts is taken once it runs under this
            # session, whose close can then stop it.
            with signals_held():
                self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                                stderr=subprocess.STDOUT)
                running = True
                self._reader.start()
        except BaseException:
            if running:
                self.close()
            else:
                self.workdir.cleanup()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self):
        while True:
            data = self.process.stdout.read1(4096)
            if data and self._on_output is not None:
                self._on_output(data)
            with self._changed:
                if not data:
                    self._changed.notify_all()
                    return
                self._output += data
                self._changed.notify_all()

    def serial(self):
        with self._changed:
            return self._output.decode("latin-1")

    def wait_for(self, text, timeout=30):
        """True once text has appeared on the serial port; False when QEMU
        ended or the time ran out first."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while text.encode("latin-1") not in self._output:
                left = deadline - time.monotonic()
                if left <= 0 or not self._reader.is_alive():
                    return text.encode("latin-1") in self._output
                self._changed.wait(min(left, 0.2))
            return True

    def wait_exit(self, timeout=30):
        """QEMU's exit status, or None when it is still running."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        self._reader.join(5)
        return status

    def qmp(self, command, **arguments):
        if self._qmp is None:
            deadline = time.monotonic() + 10
            while True:
                try:
                    self._qmp = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self._qmp.connect(self.qmp_path)
                    break
                except OSError:
                    self._qmp.close()
                    self._qmp = None
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.05)
            self._qmp_file = self._qmp.makefile("rw")
            self._qmp_answer()
            self.qmp("qmp_capabilities")
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self._qmp_file.write(json.dumps(request) + "\n")
        self._qmp_file.flush()
        return self._qmp_answer()

    def _qmp_answer(self):
        while True:
            message = json.loads(self._qmp_file.readline())
            if "event" not in message:
                if "error" in message:
                    raise RuntimeError("QMP: %s" % message["error"])
                return message.get("return", message)

    def hmp(self, command_line):
        return self.qmp("human-monitor-command", **{"command-line": command_line})

    def halted(self, timeout=10):
        """True once the processor sits in HLT (with interrupts off, for good).
        The halt message is written a few instructions before the HLT, and a
        loaded host may stop the processor in between, so this asks again
        until the time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            registers = self.hmp("info registers")
            flags = re.search(r"EFL=([0-9a-fA-F]+)", registers)
            if "HLT=1" in registers and flags is not None and int(flags.group(1), 16) & 0x200 == 0:
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)

    def read_memory(self, address, size):
        path = os.path.join(self.workdir.name, "memory-%x.bin" % address)
        self.qmp("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def close(self):
        """Asks QEMU to stop and kills it when it has not within the grace;
        a signal that comes meanwhile waits until all is closed."""
        with signals_held():
            if self.process.poll() is None:
                # timeout passes it on to QEMU and again to its group; two in
                # a row can leave QEMU in its shutdown for good (seen under
                # OVMF, early in its boot).
                self.process.terminate()
                try:
                    self.process.wait(GRACE)
                except subprocess.TimeoutExpired:
                    # timeout leads a process group of its own, QEMU in it;
                    # unreaped, its id cannot have been reused.
                    os.killpg(self.process.pid, signal.SIGKILL)
                    self.process.wait()
            if self._qmp is not None:
                self._qmp_file.close()
                self._qmp.close()
            self._reader.join(5)
            self.process.stdout.close()
            self.workdir.cleanup()
