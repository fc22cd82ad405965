#include <boot/efi/console.h>
#include <boot/efi/system_table.h>

namespace boot {

namespace {

constexpr u32 chunk_units = 128;
// One character adds at most two units, so a chunk is sent once it holds more
// than this and never overflows.
constexpr u32 chunk_flush_after = 125;

// A valid 2- to 4-byte sequence at text: its length, else 0. Stops at the
// first byte that is not a continuation byte, the terminator included.
u32 utf8_sequence(const u8* text, u32* value) {
  u8 lead = text[0];
  u32 n = 0;
  while (n < 8 && (lead & (0x80 >> n)) != 0) ++n;
  if (n < 2 || n > 4) return 0;
  u32 v = lead & (0x7Fu >> n);
  for (u32 i = 1; i < n; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (text[i] & 0x3F);
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  u32 expected = u32{v > 0x7F} + u32{v > 0x7FF} + u32{v > 0xFFFF};
  if (n - 1 != expected) return 0;
  *value = v;
  return n;
}

}  // namespace

EFI_STATUS console_write_utf16(const CHAR16* text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = stub_system_table->ConOut;
  return out->OutputString(out, text);
}

void console_write_utf8(const char* text) {
  CHAR16 chunk[chunk_units];
  u32 count = 0;
  const u8* p = reinterpret_cast<const u8*>(text);
  while (*p != 0) {
    if (*p == '\n') chunk[count++] = u'\r';
    u32 value;
    u32 n = utf8_sequence(p, &value);
    if (n == 0) {
      value = *p;
      n = 1;
    }
    p += n;
    if (value > 0xFFFF) {
      chunk[count++] = static_cast<CHAR16>(0xD800 + ((value - 0x10000) >> 10));
      chunk[count++] = static_cast<CHAR16>(0xDC00 + (value & 0x3FF));
    } else {
      chunk[count++] = static_cast<CHAR16>(value);
    }
    if (*p == 0 || count > chunk_flush_after) {
      chunk[count] = 0;
      console_write_utf16(chunk);
      count = 0;
    }
  }
}

}  // namespace boot
