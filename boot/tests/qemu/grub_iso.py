"""A GRUB rescue image (grub-mkrescue) that boots build/bootimage with its
`linux` command (the 32-bit entry) or `linux16` (the real-mode entry): GRUB
for BIOS by default, or the GRUB of another platform folder (i386-efi)."""
import os
import re
import shutil
import subprocess

MENU_ENTRY = "Boot the image"
# Echoed when `boot` comes back, which it does only when GRUB did not start
# the image; GRUB then powers the machine off rather than wait for a key.
BOOT_RETURNED = "GRUB-BOOT-RETURNED"
RETURNED_LINE = re.compile(r"^\r*%s\r*$" % BOOT_RETURNED, re.M)


def script_word(word):
    """word's bytes as one word of GRUB's script syntax, which single quotes
    keep literal, all but a quote itself: that one is closed, escaped and
    reopened, as in sh."""
    return b"'" + os.fsencode(word).replace(b"'", b"'\\''") + b"'"


def kernel_command_line(words):
    """The command line GRUB's `linux` builds from the words: the image's
    path as make_iso puts it, then each word, where it puts a word that
    holds a space in double quotes and a backslash before each \\, " and '."""
    def rewritten(word):
        word = re.sub(rb"([\\\"'])", rb"\\\1", os.fsencode(word))
        return b'"' + word + b'"' if b" " in word else word
    return b" ".join([b"BOOT_IMAGE=/bootimage"] + [rewritten(word) for word in words])


def make_iso(grub_mkrescue, image, workdir, words, wait_in_menu=False, command="linux", platform=None):
    """Writes workdir/boot.iso: GRUB on the serial port, its memory map
    between two marker lines, one menu entry whose command is given each of
    the words as it stands (its bytes, whatever the locale's encoding) and
    boots the image; the menu waits for a key when wait_in_menu is set. GRUB
    for EFI keeps the firmware's console, which OVMF sends to the serial
    port."""
    tree = os.path.join(workdir, "iso")
    os.makedirs(os.path.join(tree, "boot", "grub"))
    shutil.copy(image, os.path.join(tree, "bootimage"))
    serial = "" if platform else ("serial --unit=0 --speed=115200\n"
                                  "terminal_input serial console\n"
                                  "terminal_output serial\n")
    with open(os.path.join(tree, "boot", "grub", "grub.cfg"), "wb") as f:
        f.write((serial +
                 "set timeout=%d\n"
                 "echo GRUB-MEMORY-MAP\n"
                 "lsmmap\n"
                 "echo GRUB-MEMORY-MAP-END\n"
                 "menuentry \"%s\" {\n"
                 "  %s /bootimage " % (-1 if wait_in_menu else 0, MENU_ENTRY, command)).encode()
                + b" ".join(map(script_word, words)) +
                ("\n"
                 "  boot\n"
                 "  echo %s\n"
                 "  halt\n"
                 "}\n" % BOOT_RETURNED).encode())
    iso = os.path.join(workdir, "boot.iso")
    platform_option = ["-d", platform] if platform else []
    # Its temporary folder goes inside workdir, so that it goes with workdir
    # when the run is stopped before grub-mkrescue could remove it.
    subprocess.run([grub_mkrescue] + platform_option + ["-o", iso, tree], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, TMPDIR=workdir))
    return iso


def not_started(serial):
    """Why GRUB did not start the image, from its console text: the first
    error it printed in the menu entry; None when `boot` did not come back.
    Only GRUB's own echo counts, a line of its own after its "Booting" line:
    the same text among the kernel's words is not it."""
    start = serial.find("Booting `%s'" % MENU_ENTRY)
    returned = RETURNED_LINE.search(serial, max(start, 0))
    if start < 0 or returned is None:
        return None
    error = re.search(r"error: ([^\r\n]*)", serial[start:returned.start()])
    return "GRUB did not start the image" + (" (error: %s)" % error.group(1) if error else "")
