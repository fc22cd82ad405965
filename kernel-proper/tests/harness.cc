// A multiboot program that QEMU loads by itself: it places the carried kernel
// proper's segments at an output address other than its link address, applies
// the relocation list (unless built UNRELOCATED), lays out the memory a test
// describes (boot parameter block, command line, setup_data nodes) and enters
// the kernel proper as a boot loader would.
#define HARNESS_ENTRY
#include "harness_x86.h"

#include <stddef.h>
#include <stdint.h>

extern "C" const uint8_t kernel_elf[], relocations_start[], relocations_end[], memory_script[];

namespace {

constexpr uint32_t physical_start = 0x1000000;
constexpr uint32_t virtual_start = 0xC1000000;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void copy(uint8_t* to, const uint8_t* from, uint32_t n) {
  while (n--) *to++ = *from++;
}

void fill(uint8_t* to, uint8_t value, uint32_t n) {
  while (n--) *to++ = value;
}

}  // namespace

// Multiboot header: magic, no flags, checksum.
__attribute__((section(".multiboot"), used)) const uint32_t multiboot_header[3] = {0x1BADB002, 0, 0u - 0x1BADB002};

extern "C" [[noreturn]] void harness_main() {
  // memory_script: output, esi, ebx, then {address, length, bytes} chunks up
  // to a zero length.
  const uint32_t output = le32(memory_script);
  const uint32_t esi = le32(memory_script + 4);
  const uint32_t ebx = le32(memory_script + 8);

  const uint32_t phoff = le32(kernel_elf + 0x1C);
  const uint32_t phnum = kernel_elf[0x2C] | kernel_elf[0x2D] << 8;
  for (uint32_t i = 0; i < phnum; ++i) {
    const uint8_t* ph = kernel_elf + phoff + 32 * i;
    if (le32(ph) != 1) continue;
    const uint32_t place = output + le32(ph + 12) - physical_start;
    const uint32_t memsz = le32(ph + 20);
    // What the kernel proper finds beyond its file bytes is not zero, and
    // code that runs at its link address instead traps at once (int3).
    fill(reinterpret_cast<uint8_t*>(place), 0x5A, memsz);
    fill(reinterpret_cast<uint8_t*>(le32(ph + 12)), 0xCC, memsz);
    copy(reinterpret_cast<uint8_t*>(place), kernel_elf + le32(ph + 4), le32(ph + 16));
  }
#if !defined(UNRELOCATED)
  const uint32_t delta = output - physical_start;
  for (const uint8_t* entry = relocations_end - 4; le32(entry) != 0; entry -= 4) {
    uint8_t* word = reinterpret_cast<uint8_t*>(output + le32(entry) - virtual_start);
    const uint32_t moved = le32(word) + delta;
    for (int b = 0; b < 4; ++b) word[b] = static_cast<uint8_t>(moved >> (8 * b));
  }
#endif
  for (const uint8_t* chunk = memory_script + 12; le32(chunk + 4) != 0; chunk += 8 + le32(chunk + 4))
    copy(reinterpret_cast<uint8_t*>(le32(chunk)), chunk + 8, le32(chunk + 4));

  enter_kernel(output + le32(kernel_elf + 0x18) - physical_start, esi, ebx);
}
