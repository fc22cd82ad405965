"""A TPM 2.0 for one QEMU run: swtpm in socket mode with a fresh state in
its own folder, attached as tpm-tis. swtpm ends with QEMU's connection."""
import os
import subprocess
import tempfile
import time


class Swtpm:
    def __init__(self, swtpm):
        self.folder = tempfile.TemporaryDirectory(prefix="swtpm-")
        self.socket = os.path.join(self.folder.name, "control.sock")
        self.process = subprocess.Popen(
            [swtpm, "socket", "--tpm2", "--terminate", "--tpmstate", "dir=" + self.folder.name,
             "--ctrl", "type=unixio,path=" + self.socket],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("swtpm did not start: %s" % self.process.stderr.read().decode(errors="replace"))
            time.sleep(0.02)

    def qemu_arguments(self):
        return ["-chardev", "socket,id=tpm-control,path=" + self.socket,
                "-tpmdev", "emulator,id=tpm,chardev=tpm-control", "-device", "tpm-tis,tpmdev=tpm"]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.process.stderr.close()
        self.folder.cleanup()
