/*
 * Models MSRs as a map: unset registers read as 0, and writes are also logged in order.
 */
#include <boot/setup/msr.h>

namespace boot {

msr_model msrs;

u64 read_msr(u32 index) {
  auto found = msrs.values.find(index);
  return found == msrs.values.end() ? 0 : found->second;
}

void write_msr(u32 index, u64 value) {
  msrs.values[index] = value;
  msrs.writes.push_back({index, value});
  if (msrs.on_write) msrs.on_write(index, value);
}

}  // namespace boot
