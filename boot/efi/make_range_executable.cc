#include <boot/efi/console.h>
#include <boot/efi/memory.h>
#include <boot/efi/stub_entry.h>

namespace boot {

namespace {

constexpr u32 page_mask = efi_page_size - 1;

EFI_STATUS through_attribute_protocol(u32 lo, u32 hi) {
  EFI_MEMORY_ATTRIBUTE_PROTOCOL* protocol = memory_attribute_protocol;
  // Read-only first, so the range is never writable and executable at once.
  EFI_STATUS status = protocol->SetMemoryAttributes(protocol, lo, hi - lo, EFI_MEMORY_RO);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "4WARNING: Failed to set EFI_MEMORY_RO attribute\n");
    return status;
  }
  status = protocol->ClearMemoryAttributes(protocol, lo, hi - lo, EFI_MEMORY_XP);
  if (status != EFI_SUCCESS) {
    stub_log("\x01" "4WARNING: Failed to clear EFI_MEMORY_XP attribute\n");
    return status;
  }
  return EFI_SUCCESS;
}

// Descriptor by descriptor; what cannot be unprotected is reported, not fatal.
// A descriptor's end is taken in 64 bits: one that reaches past 4 GiB is
// clipped to hi like any other, and one that does not end above a (empty)
// ends the walk rather than repeating it.
EFI_STATUS through_dxe_services(u32 start, u32 end, u32 lo, u32 hi) {
  for (u64 a = start; a < end;) {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR descriptor;
    if (dxe_services->GetMemorySpaceDescriptor(a, &descriptor) != EFI_SUCCESS) return EFI_SUCCESS;
    const u64 next = descriptor.BaseAddress + descriptor.Length;
    if (next <= a) return EFI_SUCCESS;
    if (descriptor.GcdMemoryType == EfiGcdMemoryTypeSystemMemory &&
        (descriptor.Attributes & (EFI_MEMORY_RO | EFI_MEMORY_XP)) != 0) {
      const u32 r_lo = descriptor.BaseAddress > lo ? static_cast<u32>(descriptor.BaseAddress) : lo;
      const u32 r_hi = next < hi ? static_cast<u32>(next) : hi;
      EFI_STATUS status = dxe_services->SetMemorySpaceAttributes(r_lo, r_hi - r_lo, EFI_MEMORY_WB);
      if (status != EFI_SUCCESS) {
        stub_log("\x01" "4WARNING: Unable to unprotect memory range [%08lx,%08lx]: %lx\n", r_lo, r_hi, status);
        return EFI_SUCCESS;
      }
    }
    a = next;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS make_range_executable(u32 start, u32 size) {
  const u32 lo = start & ~page_mask;
  const u32 hi = (start + size + page_mask) & ~page_mask;
  if (memory_attribute_protocol != nullptr) return through_attribute_protocol(lo, hi);
  if (dxe_services != nullptr) return through_dxe_services(start, start + size, lo, hi);
  return EFI_SUCCESS;
}

}  // namespace boot
