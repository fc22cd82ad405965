// The image's entries until their code exists: each keeps its place in the
// layout, so every header value that points at one is already right.
#include <boot/arch/x86.h>
#include <boot/types.h>

namespace {

[[noreturn]] void stop() {
  for (;;) boot::x86::hlt();
}

// EFI_UNSUPPORTED on a 32-bit firmware.
constexpr boot::u32 efi_unsupported = 0x80000003;

}  // namespace

extern "C" {

__attribute__((used)) [[noreturn]] void handover_entry() { stop(); }

__attribute__((used)) boot::u32 pe_image_entry(void*, void*) { return efi_unsupported; }
}
