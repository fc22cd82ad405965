// The memory-map snapshot that the placement and the exit from boot services
// work on, which is also handed to the kernel proper as a configuration table.
#pragma once

#include <boot/efi/memory.h>
#include <boot/efi/types.h>

namespace boot {

// The kernel proper finds the final snapshot under this configuration table.
inline constexpr EFI_GUID BOOT_MEMORY_MAP_TABLE_GUID = {
    0x800f683f, 0xd08b, 0x423a, {0xa2, 0x93, 0x96, 0x5c, 0x3c, 0x6f, 0xe2, 0xb4}};

// One snapshot of the firmware memory map in one pool allocation of
// buffer_size + 20 bytes; the descriptors follow the header, descriptor_size
// apart, and may be longer than EFI_MEMORY_DESCRIPTOR.
struct memory_map_record {
  u32 map_size;
  u32 descriptor_size;
  u32 descriptor_version;
  u32 map_key;
  u32 buffer_size;
};
static_assert(sizeof(memory_map_record) == 20);
static_assert(offsetof(memory_map_record, map_size) == 0);
static_assert(offsetof(memory_map_record, descriptor_size) == 4);
static_assert(offsetof(memory_map_record, descriptor_version) == 8);
static_assert(offsetof(memory_map_record, map_key) == 12);
static_assert(offsetof(memory_map_record, buffer_size) == 16);

// Descriptors visited in map order: only whole ones that lie inside both
// map_size and buffer_size, and none when the stride is shorter than the
// standard descriptor.
inline u32 memory_map_entries(const memory_map_record* record) {
  u32 limit = record->map_size < record->buffer_size ? record->map_size : record->buffer_size;
  if (record->descriptor_size < sizeof(EFI_MEMORY_DESCRIPTOR) || limit < sizeof(EFI_MEMORY_DESCRIPTOR)) return 0;
  return (limit - sizeof(EFI_MEMORY_DESCRIPTOR)) / record->descriptor_size + 1;
}

// The descriptors start at offset 20, so their 64-bit fields are only 4-byte
// aligned: they are copied out and in rather than used in place.
inline u8* memory_map_entry(memory_map_record* record, u32 index) {
  return reinterpret_cast<u8*>(record + 1) + index * record->descriptor_size;
}

inline EFI_MEMORY_DESCRIPTOR read_descriptor(const u8* entry) {
  EFI_MEMORY_DESCRIPTOR descriptor;
  __builtin_memcpy(&descriptor, entry, sizeof(descriptor));
  return descriptor;
}

inline void write_descriptor(u8* entry, const EFI_MEMORY_DESCRIPTOR& descriptor) {
  __builtin_memcpy(entry, &descriptor, sizeof(descriptor));
}

}  // namespace boot
