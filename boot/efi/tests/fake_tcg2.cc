/*
 * Offers a TCG2 table of two static callbacks to the fake firmware. The callbacks reach their
 * object through the file-level current pointer, which the constructor sets and the destructor
 * clears, so one fake_tcg2 at a time can serve calls.
 */
#include "fake_tcg2.h"

#include <gtest/gtest.h>

#include <cstring>

namespace boot::testing {

namespace {

fake_tcg2* current = nullptr;

}  // namespace

fake_tcg2::fake_tcg2(fake_firmware& firmware) {
  current = this;
  protocol_.GetEventLog = get_event_log;
  protocol_.HashLogExtendEvent = hash_log_extend_event;
  firmware.offer_protocol(EFI_TCG2_PROTOCOL_GUID, &protocol_);
}

fake_tcg2::~fake_tcg2() { current = nullptr; }

EFI_STATUS EFIAPI fake_tcg2::get_event_log(EFI_TCG2_PROTOCOL* self, EFI_TCG2_EVENT_LOG_FORMAT format,
                                           EFI_PHYSICAL_ADDRESS* location, EFI_PHYSICAL_ADDRESS* last_entry,
                                           u8* truncated) {
  fake_tcg2& f = *current;
  EXPECT_EQ(self, &f.protocol_);
  EXPECT_NE(truncated, nullptr);
  f.log_requests.push_back(format);
  auto it = f.logs.find(format);
  if (it == f.logs.end()) return EFI_INVALID_PARAMETER;
  *location = it->second.location;
  *last_entry = it->second.last_entry;
  // Both addresses are written whatever the scripted status is, so a failure can come with values.
  return it->second.status;
}

EFI_STATUS EFIAPI fake_tcg2::hash_log_extend_event(EFI_TCG2_PROTOCOL* self, u64 flags, EFI_PHYSICAL_ADDRESS data,
                                                   u64 length, tagged_event_record* event) {
  fake_tcg2& f = *current;
  EXPECT_EQ(self, &f.protocol_);
  const u8* bytes = reinterpret_cast<const u8*>(event);
  u32 size;
  // The record starts with its own total size in bytes, which bounds the copy. Copying lets a test
  // look at the event after the caller has released it.
  std::memcpy(&size, bytes, sizeof(size));
  f.hash_calls.push_back({flags, data, length, std::vector<u8>(bytes, bytes + size)});
  return f.hash_status;
}

}  // namespace boot::testing
