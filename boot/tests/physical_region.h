// Memory at a chosen address of the 32-bit test process, standing in for
// physical memory there. Filled with 0xCC so untouched bytes show.
#pragma once

#include <boot/types.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

namespace boot::testing {

class physical_region {
 public:
  static constexpr u8 untouched = 0xCC;

  // address 0: anywhere, aligned to 8 KiB as every output address is.
  physical_region(u32 address, u32 size) : size_(size + 0x2000) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (address ? MAP_FIXED_NOREPLACE : 0);
    map_ = mmap(reinterpret_cast<void*>(uintptr_t{address}), size_, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (map_ == MAP_FAILED || (address && map_ != reinterpret_cast<void*>(uintptr_t{address}))) {
      ADD_FAILURE() << "cannot map 0x" << std::hex << address;
      map_ = nullptr;
      return;
    }
    uintptr_t base = reinterpret_cast<uintptr_t>(map_);
    base_ = static_cast<u32>(address ? base : (base + 0x1FFF) & ~uintptr_t{0x1FFF});
    std::memset(bytes(), untouched, size);
  }
  ~physical_region() {
    if (map_) munmap(map_, size_);
  }
  physical_region(const physical_region&) = delete;
  physical_region& operator=(const physical_region&) = delete;

  bool ok() const { return map_ != nullptr; }
  u32 address() const { return base_; }
  u8* bytes() const { return reinterpret_cast<u8*>(uintptr_t{base_}); }
  u32 word(u32 offset) const {
    u32 w;
    std::memcpy(&w, bytes() + offset, 4);
    return w;
  }

 private:
  size_t size_;
  void* map_ = nullptr;
  u32 base_ = 0;
};

}  // namespace boot::testing
