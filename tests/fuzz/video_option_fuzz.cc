// Random "efifb:" texts, built from the grammar's own fragments and stray
// bytes, through parse_video_option inside a fenced buffer, held against a
// model of the grammar written with regular expressions: the request must
// come out as the model says, and no byte past the terminator may be read.
//
//   video_option_fuzz [runs] [seed]
#include <boot/efi/graphics_request.h>
#include <boot/efi/video_option.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "fenced_buffer.h"

namespace {

using namespace boot;
using xz::testing::fenced_buffer;

// Repeating a choice raises its weight. The list must not be empty, since its size is the divisor.
std::string pick(std::mt19937& rng, std::initializer_list<const char*> choices) {
  return *(choices.begin() + rng() % choices.size());
}

// The values sit on the edges of the grammar: "010" is 8 as a mode but 10 as a width, "09" is not
// valid octal, "0x" has no digits, and 4294967296 becomes 0 in 32 bits.
std::string number(std::mt19937& rng) {
  return pick(rng, {"0", "1", "7", "8", "010", "09", "12", "1024", "768", "0x10", "0X1f", "0x", "0xg", "256",
                    "4294967296", "99999999999999999999", ""});
}

// Mostly well-formed items, each of them broken now and then.
std::string random_item(std::mt19937& rng) {
  std::string item;
  switch (rng() % 5) {
    case 0: item = "mode=" + number(rng); break;
    case 1:
      // Half of the picks are the valid "x"; "X" and the empty string break the form.
      item = number(rng) + pick(rng, {"x", "x", "X", ""}) + number(rng);
      if (rng() % 2) item += "-" + pick(rng, {"rgb", "bgr", "24", "256", "264", "", "rgbx", "x"});
      break;
    case 2: item = pick(rng, {"auto", "list", "automatic", "lis", "auto1"}); break;
    case 3: item = ""; break;
    default:
      // Bytes run from 1 to 255, because a zero would end the C string early. A comma may turn up
      // here, and the model then splits the item there as well.
      for (u32 n = rng() % 6; n > 0; --n) item += static_cast<char>(1 + rng() % 255);
      break;
  }
  // One character may be replaced and one removed, independently of each other. The empty checks
  // keep the modulo from dividing by zero.
  if (rng() % 6 == 0 && !item.empty()) item[rng() % item.size()] = pick(rng, {"x", "-", "0", "a", " ", "\xff"})[0];
  if (rng() % 8 == 0 && !item.empty()) item.erase(rng() % item.size(), 1);
  return item;
}

// Joins zero to four items with commas. Empty items are possible, so the text can have leading,
// trailing or doubled commas.
std::string random_text(std::mt19937& rng) {
  std::string text;
  for (u32 n = rng() % 5; n > 0; --n) text += random_item(rng) + (n > 1 ? "," : "");
  return text;
}

// Overflow wraps modulo 2^64. As callers keep just the low 32 or 8 bits, the result equals the
// true value modulo 2^32 or 2^8. Setting bit 0x20 folds hex letters to lower case, so 'F' and 'f'
// both give 15.
u64 digits_value(const std::string& digits, u32 base) {
  u64 value = 0;
  for (char c : digits) {
    u32 d = c <= '9' ? static_cast<u32>(c - '0') : static_cast<u32>((c | 0x20) - 'a' + 10);
    value = value * base + d;
  }
  return value;
}

// Applies the items from left to right to the record that was there before, so a later item
// overrides an earlier one. An item that matches no form changes nothing, and fields that an item
// does not set keep their old values: a mode number leaves the height alone.
graphics_request_record model(const std::string& text, graphics_request_record r) {
  // The groups are hexadecimal, octal and decimal digits. They are optional as a whole, so "mode="
  // is accepted and gives 0, while "mode=09" matches none of them and is ignored.
  static const std::regex mode_form("mode=(?:0[xX]([0-9a-fA-F]+)|(0[0-7]*)|([1-9][0-9]*))?");
  static const std::regex resolution_form("([0-9]+)x([0-9]+)(?:-(rgb|bgr|[0-9]+))?");
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::smatch m;
    if (std::regex_match(item, m, mode_form)) {
      r.kind = graphics_request_kind::mode_number;
      u64 v = m[1].matched ? digits_value(m[1], 16) : m[2].matched ? digits_value(m[2], 8) : digits_value(m[3], 10);
      r.mode_or_width = static_cast<u32>(v);
    } else if (std::regex_match(item, m, resolution_form)) {
      r.kind = graphics_request_kind::resolution;
      r.mode_or_width = static_cast<u32>(digits_value(m[1], 10));
      r.height = static_cast<u32>(digits_value(m[2], 10));
      std::string suffix = m[3];
      r.pixel_format = suffix == "rgb" ? 0 : suffix == "bgr" ? 1 : -1;
      // Depth comes from a numeric suffix only and is cut to 8 bits: "24" gives 24, "256" gives 0
      // and "264" gives 8. With "rgb", "bgr" or no suffix it is 0.
      r.depth = suffix.empty() || r.pixel_format >= 0 ? 0 : static_cast<u8>(digits_value(suffix, 10));
    } else if (item == "auto") {
      r.kind = graphics_request_kind::automatic;
    } else if (item == "list") {
      r.kind = graphics_request_kind::list;
    }
    if (comma == std::string::npos) return r;
    start = comma + 1;
  }
}

bool same(const graphics_request_record& a, const graphics_request_record& b) {
  return a.kind == b.kind && a.mode_or_width == b.mode_or_width && a.height == b.height &&
         a.pixel_format == b.pixel_format && a.depth == b.depth;
}

}  // namespace

// Runs are repeatable, as seed 1 is the default and all randomness comes from one generator. The
// exit status is 1 if any text failed.
int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::atol(argv[1]) : 20000;
  const u32 seed = argc > 2 ? static_cast<u32>(std::atol(argv[2])) : 1;
  std::mt19937 rng(seed);
  long recognised = 0, failures = 0;
  for (long i = 0; i < runs; ++i) {
    std::string text = random_text(rng);
    // The terminator is the buffer's last byte: a read past it faults.
    fenced_buffer buffer(text.size() + 1);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    // A random starting record exposes fields that the parser sets without cause or fails to set.
    // The braces fix the order in which the random values are drawn.
    const graphics_request_record before{static_cast<graphics_request_kind>(rng() % 5), rng(), rng(),
                                         static_cast<s32>(rng() % 3) - 1, static_cast<u8>(rng())};
    // The parser works on this global, so it has to be reset before each call or the last text's
    // result would carry over.
    graphics_request = before;
    parse_video_option(reinterpret_cast<const char*>(buffer.data()));
    const graphics_request_record expected = model(text, before);
    // Counts by the model, not the parser. A text that sets the values already present is not
    // counted.
    if (!same(before, expected)) ++recognised;
    if (!same(graphics_request, expected) || !buffer.intact()) {
      ++failures;
      std::fprintf(stderr, "run %ld: \"%s\" gives kind %u %u %u %d %u, the model kind %u %u %u %d %u\n", i,
                   text.c_str(), static_cast<u32>(graphics_request.kind), graphics_request.mode_or_width,
                   graphics_request.height, graphics_request.pixel_format, graphics_request.depth,
                   static_cast<u32>(expected.kind), expected.mode_or_width, expected.height, expected.pixel_format,
                   expected.depth);
    }
  }
  std::printf("video_option_fuzz: %ld texts, %ld changed the request\n", runs, recognised);
  std::printf("%ld passed, %ld failed\n", runs - failures, failures);
  return failures ? 1 : 0;
}
