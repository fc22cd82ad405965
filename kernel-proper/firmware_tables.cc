/*
 * Walks the configuration table array of a 32-bit EFI system table and prints it through line
 * objects, each of which sends its text when it is destroyed. The handoff's signature and high
 * address half are checked first, then the system table's own signature, and only then are the
 * count and the array address read. Each entry's GUID becomes text that is printed and compared
 * with the known ones; a match selects the function that works out the table's size, and the bytes
 * are dumped. Addresses are dereferenced as they stand, so this memory must be mapped to itself.
 */
#include "firmware_tables.h"

#include "report_line.h"

namespace kernel_proper {

namespace {

// The 32-bit system table: "IBI SYST" at 0, then after the 24-byte header
// ten pointer-sized fields, the table count and the table array.
constexpr uint32_t system_table_signature_low = 0x20494249;   // "IBI "
constexpr uint32_t system_table_signature_high = 0x54535953;  // "SYST"
constexpr uint32_t table_count_offset = 64;
constexpr uint32_t table_array_offset = 68;
constexpr uint32_t table_entry_size = 20;  // GUID, then a 32-bit address
constexpr uint32_t max_tables = 256;
constexpr uint32_t max_dump = 64 * 1024;
constexpr uint32_t bytes_per_line = 1024;
// Each byte takes two digits, so a full row needs 2048 characters plus room for key and index. A
// line silently drops what does not fit, so a longer row would lose bytes without a sign.
static_assert(2 * bytes_per_line + 32 < line::capacity);

uint32_t u32_at(uint32_t address) { return *reinterpret_cast<const uint32_t*>(address); }

// Sizes of the stub's tables, read from their own headers.
uint32_t initrd_table_size(uint32_t) { return 8; }
// The first word counts the bytes that follow it: a value of 32 gives a table of 36 bytes.
uint32_t seed_table_size(uint32_t table) { return 4 + u32_at(table); }
// The length word is part of a 12-byte header, and the log follows that header.
uint32_t tpm_log_table_size(uint32_t table) { return 12 + u32_at(table); }

struct known_table {
  const char* guid;
  const char* key;
  uint32_t (*size)(uint32_t table);
};

constexpr known_table known_tables[] = {
    {"5568e427-68fc-4f3d-ac74-ca555231cc68", "initrd_table", initrd_table_size},
    {"1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b", "random_seed_table", seed_table_size},
    {"b7799cb0-eca2-4943-9667-1fae07b747fa", "tpm_event_log_table", tpm_log_table_size},
};

// The canonical text of a GUID in UEFI byte order.
struct guid_text {
  // The first three fields are stored little-endian, so their bytes are printed in reverse: 27 e4
  // 68 55 comes out as "5568e427". The last eight bytes keep their order. 32 digits, four dashes
  // and the terminator fill text exactly.
  explicit guid_text(const uint8_t* g) {
    uint32_t at = 0;
    auto byte = [&](uint8_t b) {
      text[at++] = "0123456789abcdef"[b >> 4];
      text[at++] = "0123456789abcdef"[b & 0xF];
    };
    for (int i = 3; i >= 0; --i) byte(g[i]);
    text[at++] = '-';
    byte(g[5]), byte(g[4]);
    text[at++] = '-';
    byte(g[7]), byte(g[6]);
    text[at++] = '-';
    byte(g[8]), byte(g[9]);
    text[at++] = '-';
    for (int i = 10; i < 16; ++i) byte(g[i]);
    text[at] = 0;
  }
  // Compares letter case too, so the GUIDs in known_tables must be in lower case.
  bool operator==(const char* other) const {
    for (uint32_t i = 0;; ++i) {
      if (text[i] != other[i]) return false;
      if (!text[i]) return true;
    }
  }
  char text[37];
};

// Address and size are printed even when the size is over max_dump and the bytes are left out. A
// size of 2500 gives rows 000 and 001 of 1024 bytes each and row 002 with the last 452.
void dump_bytes(const char* key, uint32_t address, uint32_t size) {
  line(key).hex(address).comma().hex(size);
  if (size > max_dump) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(address);
  for (uint32_t at = 0, index = 0; at < size; at += bytes_per_line, ++index) {
    line row(key, index);
    for (uint32_t i = at; i < size && i < at + bytes_per_line; ++i) row.hex_digits(bytes[i], 2);
  }
}

}  // namespace

void report_firmware_tables(const boot::efi_handoff& handoff) {
  if (handoff.loader_signature != boot::fourcc("EL32") || handoff.system_table == 0 ||
      handoff.system_table_high != 0)
    return;
  const uint32_t system_table = handoff.system_table;
  if (u32_at(system_table) != system_table_signature_low || u32_at(system_table + 4) != system_table_signature_high)
    return;
  uint32_t count = u32_at(system_table + table_count_offset);
  line("efi.config_table_count").dec(count);
  // The line above shows the count as found; the cap bounds the walk when that count is nonsense.
  if (count > max_tables) count = max_tables;
  const uint32_t array = u32_at(system_table + table_array_offset);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = array + i * table_entry_size;
    const guid_text guid(reinterpret_cast<const uint8_t*>(entry));
    const uint32_t table = u32_at(entry + 16);
    line("efi.config_table", i).text(guid.text).comma().hex(table);
    for (const known_table& known : known_tables)
      if (guid == known.guid) dump_bytes(known.key, table, known.size(table));
  }
}

}  // namespace kernel_proper
