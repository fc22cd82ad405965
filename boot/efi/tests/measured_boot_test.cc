#include <boot/efi/measured_boot.h>
#include <boot/efi/tcg2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fake_firmware.h"
#include "fake_tcg2.h"

namespace boot {
namespace {

using testing::fake_firmware;
using testing::fake_tcg2;
using testing::firmware_service;
using testing::pool_request;

u32 address_of(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

template <typename T>
void put(std::vector<u8>& out, T value) {
  const u8* bytes = reinterpret_cast<const u8*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

u32 get_u32(const std::vector<u8>& bytes, size_t offset) {
  u32 value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

TEST(MeasureIntoPcr, SendsATaggedEventForEachRow) {
  struct row_case {
    u32 index;
    u32 record_size;
    u32 event_id;
    std::string description;
  };
  const row_case cases[] = {
      {measured_event_initrd, 39, 0x8f3b22ec, std::string("Orvik initrd", 13)},
      {measured_event_load_options, 52, 0x8f3b22ed, std::string("LOADED_IMAGE::LoadOptions", 26)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    fake_firmware firmware;
    fake_tcg2 tcg2{firmware};
    std::vector<u8> data(100, 0x5A);
    EXPECT_EQ(measure_into_pcr(address_of(data.data()), 100, c.index), EFI_SUCCESS);

    ASSERT_EQ(tcg2.hash_calls.size(), 1u);
    const auto& call = tcg2.hash_calls[0];
    EXPECT_EQ(call.flags, 0u);
    EXPECT_EQ(call.data, address_of(data.data()));
    EXPECT_EQ(call.length, 100u);
    const auto& e = call.event;
    ASSERT_EQ(e.size(), c.record_size);
    EXPECT_EQ(get_u32(e, 4), 14u) << "header size";
    EXPECT_EQ(e[8] | e[9] << 8, 1) << "header version";
    EXPECT_EQ(get_u32(e, 10), 9u) << "PCR";
    EXPECT_EQ(get_u32(e, 14), 6u) << "EV_EVENT_TAG";
    EXPECT_EQ(get_u32(e, 18), c.event_id);
    EXPECT_EQ(get_u32(e, 22), c.description.size());
    EXPECT_EQ(std::string(e.begin() + 26, e.end()), c.description);

    EXPECT_EQ(firmware.pool_requests(), (std::vector<pool_request>{{EfiLoaderData, c.record_size}}));
    EXPECT_EQ(firmware.live_pool_allocations(), 0u);
    EXPECT_TRUE(firmware.console_text().empty());
  }
}

TEST(MeasureIntoPcr, WithoutTcg2NothingHappens) {
  fake_firmware firmware;
  EXPECT_EQ(measure_into_pcr(0x1000, 16, measured_event_load_options), EFI_UNSUPPORTED);
  EXPECT_TRUE(firmware.pool_requests().empty());
  EXPECT_TRUE(firmware.console_text().empty());
}

TEST(MeasureIntoPcr, FailuresAreWarnedAboutAndReturned) {
  struct failure_case {
    const char* label;
    bool pool_fails;
    EFI_STATUS hash_status;
    EFI_STATUS expected;
    const char16_t* message;
    u32 hash_calls;
  };
  const failure_case cases[] = {
      {"no pool for the record", true, EFI_SUCCESS, EFI_OUT_OF_RESOURCES,
       u"EFI stub: WARNING: Failed to measure data for event 1: 0x80000009\r\n", 0},
      {"the extension fails", false, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR,
       u"EFI stub: WARNING: Failed to measure data for event 1: 0x80000007\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware firmware;
    fake_tcg2 tcg2{firmware};
    tcg2.hash_status = c.hash_status;
    if (c.pool_fails) firmware.fail(firmware_service::allocate_pool, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(measure_into_pcr(0x1000, 16, measured_event_load_options), c.expected);
    EXPECT_EQ(tcg2.hash_calls.size(), c.hash_calls);
    EXPECT_EQ(firmware.live_pool_allocations(), 0u);
    EXPECT_EQ(firmware.console_text(), c.message);
  }
}

// TCG log builders.
constexpr u16 sha1 = 0x0004;
constexpr u16 sha256 = 0x000B;
using algorithm = std::pair<u16, u16>;  // id, digest size

// The first event of a TCG 2.0 log, in the TCG 1.2 event layout.
std::vector<u8> spec_id_event(const std::vector<algorithm>& algorithms, const char* signature = "Spec ID Event03") {
  std::vector<u8> data(16, 0);
  std::memcpy(data.data(), signature, std::strlen(signature) + 1);
  put<u32>(data, 0);  // platform class
  data.insert(data.end(), {0, 2, 0, 2});  // versions, uintn size
  put<u32>(data, static_cast<u32>(algorithms.size()));
  for (auto [id, size] : algorithms) {
    put<u16>(data, id);
    put<u16>(data, size);
  }
  data.push_back(0);  // vendor info size

  std::vector<u8> event;
  put<u32>(event, 0);
  put<u32>(event, EV_NO_ACTION);
  event.insert(event.end(), 20, 0);
  put<u32>(event, static_cast<u32>(data.size()));
  event.insert(event.end(), data.begin(), data.end());
  return event;
}

std::vector<u8> tcg2_event(u32 type, const std::vector<algorithm>& digests, u32 data_size) {
  std::vector<u8> event;
  put<u32>(event, 8);
  put<u32>(event, type);
  put<u32>(event, static_cast<u32>(digests.size()));
  for (auto [id, size] : digests) {
    put<u16>(event, id);
    event.insert(event.end(), size, 0xD1);
  }
  put<u32>(event, data_size);
  event.insert(event.end(), data_size, 0xEE);
  return event;
}

std::vector<u8> tcg1_event(u32 data_size) {
  std::vector<u8> event;
  put<u32>(event, 8);
  put<u32>(event, 13);
  event.insert(event.end(), 20, 0xAB);
  put<u32>(event, data_size);
  event.insert(event.end(), data_size, 0xCD);
  return event;
}

const std::vector<algorithm> two_banks = {{sha1, 20}, {sha256, 32}};

TEST(Tcg2EventSize, FollowsTheDigestSizesOfTheSpecIdEvent) {
  const auto header = spec_id_event(two_banks);
  struct size_case {
    const char* label;
    std::vector<u8> header;
    std::vector<u8> event;
    u32 expected;
  };
  const size_case cases[] = {
      {"two banks", header, tcg2_event(13, two_banks, 5), 12 + 22 + 34 + 4 + 5},
      {"banks in the other order", header, tcg2_event(13, {{sha256, 32}, {sha1, 20}}, 0), 12 + 34 + 22 + 4},
      {"an algorithm the header lacks", header, tcg2_event(13, {{sha1, 20}, {0x000C, 48}}, 5), 0},
      {"digest count not the header's", header, tcg2_event(13, {{sha1, 20}}, 5), 0},
      {"an empty event of type 0", header, tcg2_event(0, two_banks, 0), 0},
      {"type 0 with data", header, tcg2_event(0, two_banks, 1), 12 + 22 + 34 + 4 + 1},
      {"a header without the signature", spec_id_event(two_banks, "Spec ID Event02"), tcg2_event(13, two_banks, 5),
       0},
      {"a header without algorithms", spec_id_event({}), tcg2_event(13, {}, 5), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tcg2_event_size(c.event.data(), c.header.data()), c.expected) << c.label;
  }

  struct header_fault {
    const char* label;
    size_t offset;
  };
  const header_fault faults[] = {{"PCR index", 0}, {"event type", 4}, {"digest", 8 + 19}};
  const auto event = tcg2_event(13, two_banks, 5);
  for (const auto& f : faults) {
    auto spoilt = header;
    spoilt[f.offset] ^= 1;
    EXPECT_EQ(tcg2_event_size(event.data(), spoilt.data()), 0u) << f.label;
  }
}

const tpm_event_log_table* installed_log(const fake_firmware& firmware) {
  for (const auto& t : firmware.config_tables()) {
    if (t.VendorGuid == TPM_EVENT_LOG_TABLE_GUID) return static_cast<const tpm_event_log_table*>(t.VendorTable);
  }
  return nullptr;
}

struct log_image {
  std::vector<u8> bytes;
  u32 last_offset;
};

log_image tcg2_log(u32 events) {
  log_image log{spec_id_event(two_banks), 0};
  for (u32 i = 0; i < events; ++i) {
    log.last_offset = static_cast<u32>(log.bytes.size());
    auto e = tcg2_event(13, two_banks, 7 + i);
    log.bytes.insert(log.bytes.end(), e.begin(), e.end());
  }
  return log;
}

TEST(PublishTpmEventLog, CopiesATcg2LogWithItsLastEvent) {
  fake_firmware firmware;
  fake_tcg2 tcg2{firmware};
  log_image log = tcg2_log(3);
  u32 base = address_of(log.bytes.data());
  tcg2.logs[2] = {EFI_SUCCESS, base, base + log.last_offset};
  publish_tpm_event_log();

  EXPECT_EQ(tcg2.log_requests, std::vector<u32>{2});
  const tpm_event_log_table* table = installed_log(firmware);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->log_size, log.bytes.size());
  EXPECT_EQ(table->final_events_size, 0u);
  EXPECT_EQ(table->log_format, 2);
  EXPECT_EQ(std::memcmp(table->log_bytes, log.bytes.data(), log.bytes.size()), 0);
  const u8* tail = table->log_bytes + table->log_size;
  EXPECT_EQ(tail[0] | tail[1] | tail[2], 0);
  EXPECT_EQ(firmware.pool_requests().back(), (pool_request{EfiACPIReclaimMemory, table->log_size + 12}));
  EXPECT_TRUE(firmware.console_text().empty());
}

TEST(PublishTpmEventLog, LogFormsAndSizes) {
  std::vector<u8> tcg1_log(200, 0x11);
  auto last = tcg1_event(10);
  tcg1_log.insert(tcg1_log.end(), last.begin(), last.end());

  log_image unsigned_log = tcg2_log(2);
  std::memcpy(unsigned_log.bytes.data() + 32, "Spec ID Event00", 16);

  struct form_case {
    const char* label;
    std::vector<u8>* bytes;
    u32 last_offset;   // ~0: last entry 0
    bool tcg2_offered;
    u8 format;
    u32 log_size;
  };
  const form_case cases[] = {
      {"TCG 1.2 only: the second request succeeds", &tcg1_log, 200, false, 1, 242},
      {"an empty TCG 2.0 log", &tcg1_log, ~0u, true, 2, 0},
      {"an empty TCG 1.2 log", &tcg1_log, ~0u, false, 1, 0},
      {"a TCG 2.0 log without the Spec ID signature loses its last event", &unsigned_log.bytes,
       unsigned_log.last_offset, true, 2, unsigned_log.last_offset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware firmware;
    fake_tcg2 tcg2{firmware};
    u32 base = address_of(c.bytes->data());
    u32 last_entry = c.last_offset == ~0u ? 0 : base + c.last_offset;
    if (c.tcg2_offered) tcg2.logs[2] = {EFI_SUCCESS, base, last_entry};
    tcg2.logs[1] = {EFI_SUCCESS, base, last_entry};
    publish_tpm_event_log();
    const tpm_event_log_table* table = installed_log(firmware);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->log_format, c.format);
    EXPECT_EQ(table->log_size, c.log_size);
    EXPECT_EQ(table->final_events_size, 0u);
    EXPECT_EQ(std::memcmp(table->log_bytes, c.bytes->data(), c.log_size), 0);
    EXPECT_EQ(firmware.pool_requests().back().size, c.log_size + 12);
  }
}

TEST(PublishTpmEventLog, FinalEventsAreCountedForTcg2LogsOnly) {
  // Three events of 80, 90 and 100 bytes with one SHA-256 digest each.
  const std::vector<algorithm> one_bank = {{sha256, 32}};
  std::vector<u8> final_events;
  put<u64>(final_events, 1);  // version
  put<u64>(final_events, 0);  // number of events, set per case
  for (u32 data : {30u, 40u, 50u}) {
    auto e = tcg2_event(13, one_bank, data);
    final_events.insert(final_events.end(), e.begin(), e.end());
  }
  std::vector<u8> log = spec_id_event(one_bank);

  struct final_case {
    const char* label;
    u64 number;
    u8 format;
    u32 expected;
  };
  const final_case cases[] = {
      {"three events", 3, 2, 270},
      {"two of them", 2, 2, 170},
      {"no events", 0, 2, 0},
      {"a count whose low half is negative", 0xFFFFFFFF, 2, 0},
      {"a count whose low half is 0", 0x100000000, 2, 0},
      {"more events than can be sized", 5, 2, 270},
      {"a TCG 1.2 log never looks", 3, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::memcpy(final_events.data() + 8, &c.number, sizeof(c.number));
    // Past the third event lies an unsizable one.
    auto padded = final_events;
    padded.insert(padded.end(), 64, 0);
    fake_firmware firmware;
    fake_tcg2 tcg2{firmware};
    firmware.add_config_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, padded.data());
    u32 base = address_of(log.data());
    tcg2.logs[c.format] = {EFI_SUCCESS, base, 0};
    publish_tpm_event_log();
    const tpm_event_log_table* table = installed_log(firmware);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->log_format, c.format);
    EXPECT_EQ(table->final_events_size, c.expected);
  }
}

TEST(PublishTpmEventLog, NothingIsInstalledWhenThereIsNothingToCopy) {
  struct absent_case {
    const char* label;
    bool tcg2;
    EFI_STATUS tcg2_status;
    u64 tcg2_location;
    EFI_STATUS tcg1_status;
    u64 tcg1_location;
  };
  const absent_case cases[] = {
      {"no TCG2 protocol", false, EFI_SUCCESS, 0, EFI_SUCCESS, 0},
      {"both formats refused", true, EFI_UNSUPPORTED, 0x1000, EFI_UNSUPPORTED, 0x1000},
      {"both logs at address 0", true, EFI_SUCCESS, 0, EFI_SUCCESS, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware firmware;
    if (c.tcg2) {
      fake_tcg2 tcg2{firmware};
      tcg2.logs[2] = {c.tcg2_status, c.tcg2_location, 0};
      tcg2.logs[1] = {c.tcg1_status, c.tcg1_location, 0};
      publish_tpm_event_log();
      EXPECT_EQ(tcg2.log_requests, (std::vector<u32>{2, 1}));
    } else {
      publish_tpm_event_log();
    }
    EXPECT_EQ(installed_log(firmware), nullptr);
    EXPECT_TRUE(firmware.pool_requests().empty());
    EXPECT_TRUE(firmware.console_text().empty());
  }
}

TEST(PublishTpmEventLog, AllocationAndInstallationFailures) {
  std::vector<u8> log = spec_id_event(two_banks);
  struct failure_case {
    const char* label;
    firmware_service service;
    const char16_t* message;
  };
  const failure_case cases[] = {
      {"no pool for the table", firmware_service::allocate_pool,
       u"EFI stub: ERROR: Unable to allocate memory for event log\r\n"},
      {"the table is refused", firmware_service::install_configuration_table, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake_firmware firmware;
    fake_tcg2 tcg2{firmware};
    tcg2.logs[2] = {EFI_SUCCESS, address_of(log.data()), 0};
    firmware.fail(c.service, EFI_OUT_OF_RESOURCES);
    publish_tpm_event_log();
    EXPECT_EQ(installed_log(firmware), nullptr);
    EXPECT_EQ(firmware.live_pool_allocations(), 0u);
    EXPECT_EQ(firmware.console_text(), c.message);
  }
}

TEST(PublishTpmEventLog, ALastEntryBelowTheLogIsNotCopied) {
  // An empty TCG 1.2 event 36 bytes before the log: the size comes out as
  // 2^32 - 4, which the table's 12 bytes would wrap round to 8.
  fake_firmware firmware;
  fake_tcg2 tcg2{firmware};
  std::vector<u8> memory = tcg1_event(0);
  memory.resize(36 + 64, 0);
  u32 base = address_of(memory.data());
  tcg2.logs[1] = {EFI_SUCCESS, base + 36, base};
  publish_tpm_event_log();
  EXPECT_EQ(installed_log(firmware), nullptr);
  EXPECT_TRUE(firmware.pool_requests().empty());
  EXPECT_EQ(firmware.console_text(), u"EFI stub: ERROR: Unable to allocate memory for event log\r\n");
}

}  // namespace
}  // namespace boot
