#include <boot/efi/graphics_request.h>
#include <boot/efi/starts_with.h>
#include <boot/efi/video_option.h>
#include <boot/number.h>
#include <boot/string.h>

namespace boot {

namespace {

constexpr char mode_prefix[] = "mode=";

bool item_ends_at(const char* p) { return *p == 0 || *p == ','; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Each form writes the request only when the whole item matches it.

bool take_mode_number(const char* item) {
  if (!starts_with(item, mode_prefix)) return false;
  char* end;
  u64 mode = parse_unsigned(item + sizeof(mode_prefix) - 1, &end, 0);
  if (!item_ends_at(end)) return false;
  graphics_request.kind = graphics_request_kind::mode_number;
  graphics_request.mode_or_width = static_cast<u32>(mode);
  return true;
}

// WIDTHxHEIGHT, then optionally -rgb, -bgr or -DEPTH.
bool take_resolution(const char* item) {
  if (!is_decimal_digit(*item)) return false;
  char* p;
  u64 width = parse_unsigned(item, &p, 10);
  if (*p != 'x' || !is_decimal_digit(p[1])) return false;
  u64 height = parse_unsigned(p + 1, &p, 10);
  s32 format = any_pixel_format;
  u64 depth = 0;
  if (*p == '-') {
    ++p;
    if (starts_with(p, "rgb")) {
      format = PixelRedGreenBlueReserved8BitPerColor;
      p += 3;
    } else if (starts_with(p, "bgr")) {
      format = PixelBlueGreenRedReserved8BitPerColor;
      p += 3;
    } else if (is_decimal_digit(*p)) {
      depth = parse_unsigned(p, &p, 10);
    } else {
      return false;
    }
  }
  if (!item_ends_at(p)) return false;
  graphics_request.kind = graphics_request_kind::resolution;
  graphics_request.mode_or_width = static_cast<u32>(width);
  graphics_request.height = static_cast<u32>(height);
  graphics_request.pixel_format = format;
  graphics_request.depth = static_cast<u8>(depth);
  return true;
}

bool take_word(const char* item, const char* word, graphics_request_kind kind) {
  if (!starts_with(item, word) || !item_ends_at(item + strlen(word))) return false;
  graphics_request.kind = kind;
  return true;
}

}  // namespace

void parse_video_option(const char* text) {
  const char* item = text;
  for (;;) {
    if (!take_mode_number(item) && !take_resolution(item) &&
        !take_word(item, "auto", graphics_request_kind::automatic)) {
      take_word(item, "list", graphics_request_kind::list);
    }
    const char* comma = strchr(item, ',');
    if (comma == nullptr) return;
    item = comma + 1;
  }
}

}  // namespace boot
