#include <boot/efi/measured_boot.h>
#include <boot/efi/tcg2.h>
#include <boot/string.h>
#include <boot/unaligned.h>

namespace boot {

namespace {

// Log fields lie at any byte offset.
u16 load_u16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

constexpr char spec_id_signature[16] = "Spec ID Event03";
constexpr u32 sha1_digest_size = 20;

bool is_spec_id_event(const u8* header) {
  if (load_u32(header) != 0 || load_u32(header + 4) != EV_NO_ACTION) return false;
  for (u32 i = 0; i < sha1_digest_size; ++i) {
    if (header[8 + i] != 0) return false;
  }
  return memcmp(header + spec_id_signature_at, spec_id_signature, sizeof(spec_id_signature)) == 0;
}

}  // namespace

u32 tcg2_event_size(const u8* event, const u8* header) {
  if (!is_spec_id_event(header)) return 0;
  u32 algorithms = load_u32(header + spec_id_algorithm_count_at);
  u32 digests = load_u32(event + tcg2_event_digest_count_at);
  if (algorithms != digests || algorithms == 0) return 0;

  const u8* position = event + tcg2_event_digests_at;
  for (u32 i = 0; i < digests; ++i) {
    u16 id = load_u16(position);
    position += 2;
    const u8* entry = header + spec_id_algorithms_at;
    u32 j = 0;
    while (j < algorithms && load_u16(entry) != id) {
      entry += 4;
      ++j;
    }
    if (j == algorithms) return 0;
    position += load_u16(entry + 2);
  }
  u32 data_size = load_u32(position);
  u32 size = static_cast<u32>(position - event) + 4 + data_size;
  if (load_u32(event + 4) == 0 && data_size == 0) return 0;
  return size;
}

}  // namespace boot
