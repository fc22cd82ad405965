// Measured boot: what the stub extends into the TPM, and the TPM event log
// that it hands on to the kernel proper.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/tpm_measure.h>
#include <boot/efi/types.h>

namespace boot {

struct measured_event {
  u32 pcr_index;
  u32 event_id;
  u32 description_size;  // its NUL included
  char description[52];
};
static_assert(sizeof(measured_event) == 64);
static_assert(offsetof(measured_event, event_id) == 4);
static_assert(offsetof(measured_event, description_size) == 8);
static_assert(offsetof(measured_event, description) == 12);

// Indexed by the event index of measure_into_pcr.
extern const measured_event measured_events[2];

inline constexpr EFI_GUID TPM_EVENT_LOG_TABLE_GUID = {
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};

// The configuration table the kernel proper reads the log from once boot
// services are gone: log_size + 12 bytes, the last 3 zero.
struct __attribute__((packed)) tpm_event_log_table {
  u32 log_size;
  u32 final_events_size;
  u8 log_format;  // EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 or _TCG_2
  u8 log_bytes[];
};
static_assert(sizeof(tpm_event_log_table) == 9);
static_assert(offsetof(tpm_event_log_table, final_events_size) == 4);
static_assert(offsetof(tpm_event_log_table, log_format) == 8);
inline constexpr u32 tpm_event_log_table_overhead = 12;

// Copies the firmware's TPM event log (TCG 2.0 format when offered, else TCG
// 1.2) into a tpm_event_log_table and installs it. Does nothing without a
// TCG2 protocol or a log; prints only when the table cannot be allocated.
void publish_tpm_event_log();

// Bytes taken by a TCG 2.0 event, judged by the digest sizes that the log's
// first event (its Spec ID event) lists; 0 when that header is not a Spec ID
// event, does not match the event's digest count, lacks one of its
// algorithms, or the event is an empty one of type 0.
u32 tcg2_event_size(const u8* event, const u8* header);

}  // namespace boot
