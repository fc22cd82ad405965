// Model-specific registers, which the processor check's vendor work-arounds
// change, behind a link-time seam: the image reads and writes the registers,
// host tests a programmable model.
#pragma once

#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <functional>
#include <map>
#include <vector>
#endif

namespace boot {

u64 read_msr(u32 index);
void write_msr(u32 index, u64 value);

#if defined(BOOT_HOSTED)
struct msr_write {
  u32 index;
  u64 value;
  bool operator==(const msr_write&) const = default;
};

// Registers missing from values read as 0; on_write sees every write after
// it has been stored.
struct msr_model {
  std::map<u32, u64> values;
  std::vector<msr_write> writes;
  std::function<void(u32 index, u64 value)> on_write;
};

extern msr_model msrs;
#endif

}  // namespace boot
