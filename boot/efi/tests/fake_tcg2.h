// A TCG2 protocol for the fake firmware: it records every HashLogExtendEvent
// (with a copy of its event) and answers GetEventLog per log format.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/tcg2.h>

#include <map>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct hash_call {
  u64 flags;
  u64 data;
  u64 length;
  std::vector<u8> event;
};

struct event_log_answer {
  EFI_STATUS status;
  u64 location;
  u64 last_entry;
};

class fake_tcg2 {
 public:
  // Offers the protocol through LocateProtocol.
  explicit fake_tcg2(fake_firmware& firmware);
  ~fake_tcg2();
  fake_tcg2(const fake_tcg2&) = delete;
  fake_tcg2& operator=(const fake_tcg2&) = delete;

  EFI_STATUS hash_status = EFI_SUCCESS;
  std::vector<hash_call> hash_calls;
  // A format without an answer gets EFI_INVALID_PARAMETER and no values.
  std::map<u32, event_log_answer> logs;
  std::vector<u32> log_requests;

 private:
  static EFI_STATUS EFIAPI get_event_log(EFI_TCG2_PROTOCOL* self, EFI_TCG2_EVENT_LOG_FORMAT format,
                                         EFI_PHYSICAL_ADDRESS* location, EFI_PHYSICAL_ADDRESS* last_entry,
                                         u8* truncated);
  static EFI_STATUS EFIAPI hash_log_extend_event(EFI_TCG2_PROTOCOL* self, u64 flags, EFI_PHYSICAL_ADDRESS data,
                                                 u64 length, tagged_event_record* event);

  EFI_TCG2_PROTOCOL protocol_{};
};

}  // namespace boot::testing
