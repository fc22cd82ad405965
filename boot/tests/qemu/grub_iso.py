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


def script_word(word):
    """word as one word of GRUB's script syntax, which single quotes keep
    literal, all but a quote itself: that one is closed, escaped and
    reopened, as in sh."""
    return "'" + word.replace("'", "'\\''") + "'"


def make_iso(grub_mkrescue, image, workdir, words, wait_in_menu=False, command="linux", platform=None):
    """Writes workdir/boot.iso: GRUB on the serial port, its memory map
    between two marker lines, one menu entry whose command is given each of
    the words as it stands and boots the image; the menu waits for a key
    when wait_in_menu is set. GRUB for EFI keeps the firmware's console,
    which OVMF sends to the serial port."""
    tree = os.path.join(workdir, "iso")
    os.makedirs(os.path.join(tree, "boot", "grub"))
    shutil.copy(image, os.path.join(tree, "bootimage"))
    serial = "" if platform else ("serial --unit=0 --speed=115200\n"
                                  "terminal_input serial console\n"
                                  "terminal_output serial\n")
    with open(os.path.join(tree, "boot", "grub", "grub.cfg"), "w") as f:
        f.write(serial +
                "set timeout=%d\n"
                "echo GRUB-MEMORY-MAP\n"
                "lsmmap\n"
                "echo GRUB-MEMORY-MAP-END\n"
                "menuentry \"%s\" {\n"
                "  %s /bootimage %s\n"
                "  boot\n"
                "  echo %s\n"
                "  halt\n"
                "}\n" % (-1 if wait_in_menu else 0, MENU_ENTRY, command, " ".join(map(script_word, words)),
                         BOOT_RETURNED))
    iso = os.path.join(workdir, "boot.iso")
    platform_option = ["-d", platform] if platform else []
    subprocess.run([grub_mkrescue] + platform_option + ["-o", iso, tree], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return iso


def not_started(serial):
    """Why GRUB did not start the image, from its console text: the first
    error it printed in the menu entry; None when `boot` did not come back."""
    end = serial.find(BOOT_RETURNED)
    if end < 0:
        return None
    start = serial.rfind("Booting `%s'" % MENU_ENTRY, 0, end)
    error = re.search(r"error: ([^\r\n]*)", serial[max(start, 0):end])
    return "GRUB did not start the image" + (" (error: %s)" % error.group(1) if error else "")
