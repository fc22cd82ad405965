// Stands in for the 16-bit setup stage until it exists: the real-mode entry
// stops the processor, and the data the image header points at (the version
// text, setup_signature) sits where the stage keeps it.
#include <boot/arch/x86.h>
#include <boot/types.h>

extern "C" __attribute__((section(".text.setup_entry"), used)) [[noreturn]] void setup_entry() {
  for (;;) boot::x86::hlt();
}

extern "C" __attribute__((section(".data.version_text"), used)) const char kernel_version_text[] =
    "kernel-proper stand-in (bootimage build)";

// The last dword of the initialised data.
extern "C" __attribute__((section(".data.setup_signature"), used)) const boot::u32 setup_signature = 0x5A5AAA55;
