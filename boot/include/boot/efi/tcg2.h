// The firmware's TCG2 protocol, through which the stub extends PCRs and
// reads the TPM event log, and the records it exchanges.
#pragma once

#include <boot/efi/types.h>

namespace boot {

inline constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID = {
    0x607f766c, 0x7455, 0x42be, {0x93, 0x0b, 0xe4, 0xd7, 0x6d, 0xb2, 0x72, 0x0f}};
inline constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = {
    0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

using EFI_TCG2_EVENT_LOG_FORMAT = u32;
inline constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
inline constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

inline constexpr u32 EV_NO_ACTION = 3;
inline constexpr u32 EV_EVENT_TAG = 6;

// The event handed to HashLogExtendEvent, carrying a tagged event: a packed
// header, then the tagged event's data.
struct __attribute__((packed)) tagged_event_record {
  u32 size;  // the whole record
  u32 header_size;
  u16 header_version;
  u32 pcr_index;
  u32 event_type;
  u32 tagged_event_id;
  u32 tagged_event_data_size;
  u8 tagged_event_data[];
};
static_assert(sizeof(tagged_event_record) == 26);
static_assert(offsetof(tagged_event_record, header_size) == 4);
static_assert(offsetof(tagged_event_record, header_version) == 8);
static_assert(offsetof(tagged_event_record, pcr_index) == 10);
static_assert(offsetof(tagged_event_record, event_type) == 14);
static_assert(offsetof(tagged_event_record, tagged_event_id) == 18);
static_assert(offsetof(tagged_event_record, tagged_event_data_size) == 22);

// The event header as HashLogExtendEvent counts it: from header_size on.
inline constexpr u32 tagged_event_header_size = 14;
inline constexpr u16 tagged_event_header_version = 1;

// 64-bit arguments go on the stack as two halves, low half first, which is
// how the platform's C convention passes a u64.
struct EFI_TCG2_PROTOCOL {
  void* GetCapability;
  EFI_STATUS(EFIAPI* GetEventLog)(EFI_TCG2_PROTOCOL* self, EFI_TCG2_EVENT_LOG_FORMAT format,
                                  EFI_PHYSICAL_ADDRESS* location, EFI_PHYSICAL_ADDRESS* last_entry, u8* truncated);
  EFI_STATUS(EFIAPI* HashLogExtendEvent)(EFI_TCG2_PROTOCOL* self, u64 flags, EFI_PHYSICAL_ADDRESS data, u64 length,
                                         tagged_event_record* event);
  void* SubmitCommand;
  void* GetActivePcrBanks;
  void* SetActivePcrBanks;
  void* GetResultOfSetActivePcrBanks;
};
static_assert(sizeof(EFI_TCG2_PROTOCOL) == 28);
static_assert(offsetof(EFI_TCG2_PROTOCOL, GetEventLog) == 4);
static_assert(offsetof(EFI_TCG2_PROTOCOL, HashLogExtendEvent) == 8);

// Layout of the events in the firmware's logs, as byte offsets.
inline constexpr u32 tcg1_event_data_size_at = 28;  // TCG 1.2 event
inline constexpr u32 tcg1_event_header_size = 32;
inline constexpr u32 spec_id_signature_at = 32;  // first event of a TCG 2.0 log
inline constexpr u32 spec_id_algorithm_count_at = 56;
inline constexpr u32 spec_id_algorithms_at = 60;
inline constexpr u32 tcg2_event_digest_count_at = 8;  // TCG 2.0 event
inline constexpr u32 tcg2_event_digests_at = 12;
inline constexpr u32 final_events_count_at = 8;  // final-events table, u64
inline constexpr u32 final_events_at = 16;

}  // namespace boot
