// A boot loader of the 32-bit boot protocol for tests: QEMU starts it as a
// multiboot kernel with the boot image as its first module and a scenario
// (scenario.h) as its second. It loads the image's 32-bit part where the
// scenario says, builds the boot parameter block the scenario describes, and
// enters the 32-bit entry with ESI = block, so that tests can make the cases
// no real loader makes. It reports what it did on COM1 ("TL ..." lines).
#include <boot/arch/x86.h>
#include <boot/boot_params.h>

#include "multiboot.h"
#include "scenario.h"

extern "C" [[noreturn]] void enter_image(boot::u32 entry, boot::u32 block);

namespace test_loader {

namespace {

using boot::u8;
using boot::u16;

constexpr u16 com1 = 0x3F8;
constexpr u32 sector = 512;
constexpr u32 header_end = boot::protocol_header_offset + sizeof(boot::protocol_header);

void put(char c) {
  for (int i = 0; i < 100000 && (boot::x86::inb(com1 + 5) & 0x20) == 0; ++i) boot::x86::pause();
  boot::x86::outb(static_cast<u8>(c), com1);
}

void say(const char* text) {
  for (; *text; ++text) {
    if (*text == '\n') put('\r');
    put(*text);
  }
}

void say_hex(u32 value) {
  say("0x");
  for (int shift = 28; shift >= 0; shift -= 4) put("0123456789abcdef"[(value >> shift) & 0xF]);
}

[[noreturn]] void give_up(const char* why) {
  say("TL error=");
  say(why);
  say("\n");
  for (;;) boot::x86::hlt();
}

u8* at(u32 address) { return reinterpret_cast<u8*>(address); }

u32 le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// Forward: every destination here lies below its source or apart from it.
void copy(u8* to, const u8* from, u32 n) {
  while (n--) *to++ = *from++;
}

void fill(u8* to, u8 value, u32 n) {
  while (n--) *to++ = value;
}

void copy_memory_map(const multiboot_info& info, boot::boot_params& block) {
  if ((info.flags & multiboot_info_mmap) == 0) give_up("no memory map");
  u32 count = 0;
  for (u32 p = info.mmap_addr; p < info.mmap_addr + info.mmap_length && count < boot::e820_table_capacity;
       p += reinterpret_cast<const multiboot_mmap_entry*>(p)->size + 4) {
    const auto* entry = reinterpret_cast<const multiboot_mmap_entry*>(p);
    block.e820_table[count++] = {entry->address, entry->length, entry->type};
  }
  block.e820_count = static_cast<u8>(count);
}

}  // namespace

}  // namespace test_loader

extern "C" [[noreturn]] void loader_main(boot::u32 magic, const test_loader::multiboot_info* info) {
  using namespace test_loader;
  if (magic != multiboot_entry_magic) give_up("not started by a multiboot loader");
  if ((info->flags & multiboot_info_mods) == 0 || info->mods_count < 2) give_up("image and scenario modules wanted");
  const auto* modules = reinterpret_cast<const multiboot_module*>(info->mods_addr);
  const u8* image = at(modules[0].start);
  const auto& scenario = *reinterpret_cast<const scenario_header*>(modules[1].start);
  if (scenario.magic != scenario_magic) give_up("second module is no scenario");

  const auto& header = *reinterpret_cast<const boot::protocol_header*>(image + boot::protocol_header_offset);
  const u32 part_offset = (header.setup_sector_count + 1) * sector;
  const u32 part_size = header.protected_paragraphs * 16;
  if (part_offset + part_size > modules[0].end - modules[0].start) give_up("image shorter than its header says");
  copy(at(scenario.load_address), image + part_offset, part_size);
  if (scenario.flags & damage_payload) {
    u8* middle = at(scenario.load_address + header.payload_offset + header.payload_length / 2);
    for (u32 i = 0; i < 16; ++i) middle[i] ^= 0xA5;
  }

  auto& block = *reinterpret_cast<boot::boot_params*>(scenario.block_address);
  if (scenario.flags & copy_first_sector) {
    fill(at(scenario.block_address), 0xA5, boot::boot_params_size);
    copy(at(scenario.block_address), image, header_end);
  } else {
    fill(at(scenario.block_address), 0, boot::boot_params_size);
    if (scenario.flags & copy_protocol_header)
      copy(at(scenario.block_address + boot::protocol_header_offset), image + boot::protocol_header_offset,
           sizeof(boot::protocol_header));
  }
  if (scenario.flags & machine_memory_map) copy_memory_map(*info, block);

  const u8* p = reinterpret_cast<const u8*>(&scenario + 1);
  for (u32 length; (length = le32(p + 4)) != 0; p += sizeof(scenario_chunk) + ((length + 3) & ~3u))
    copy(at(le32(p)), p + sizeof(scenario_chunk), length);

  say("TL load=");
  say_hex(scenario.load_address);
  say(" block=");
  say_hex(scenario.block_address);
  say("\n");
  enter_image(scenario.load_address, scenario.block_address);
}
