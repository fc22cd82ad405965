#include <boot/efi/graphics_request.h>
#include <boot/efi/video_option.h>
#include <gtest/gtest.h>

#include <string>

namespace boot {

bool operator==(const graphics_request_record& a, const graphics_request_record& b) {
  return a.kind == b.kind && a.mode_or_width == b.mode_or_width && a.height == b.height &&
         a.pixel_format == b.pixel_format && a.depth == b.depth;
}

std::ostream& operator<<(std::ostream& out, const graphics_request_record& r) {
  return out << "{kind " << static_cast<u32>(r.kind) << ", " << r.mode_or_width << ", " << r.height << ", format "
             << r.pixel_format << ", depth " << u32{r.depth} << "}";
}

namespace {

using kind = graphics_request_kind;

struct option_case {
  std::string text;
  graphics_request_record expected;  // fields of earlier items included
};

TEST(VideoOption, Table) {
  const option_case cases[] = {
      {"", {}},
      {"1024x768,auto", {kind::automatic, 1024, 768, -1, 0}},
      {"auto,1024x768", {kind::resolution, 1024, 768, -1, 0}},
      {"mode=3,list", {kind::list, 3, 0, 0, 0}},
      {"list", {kind::list, 0, 0, 0, 0}},
      // The base of a mode number follows its prefix; no digits read as 0.
      {"mode=0x10", {kind::mode_number, 16, 0, 0, 0}},
      {"mode=010", {kind::mode_number, 8, 0, 0, 0}},
      {"mode=", {kind::mode_number, 0, 0, 0, 0}},
      {"mode=4294967298", {kind::mode_number, 2, 0, 0, 0}},
      // Suffixes: a format, or a depth that keeps its low 8 bits.
      {"800x600-rgb", {kind::resolution, 800, 600, 0, 0}},
      {"800x600-bgr", {kind::resolution, 800, 600, 1, 0}},
      {"800x600-24", {kind::resolution, 800, 600, -1, 24}},
      {"800x600-256", {kind::resolution, 800, 600, -1, 0}},
      {"800x600-264", {kind::resolution, 800, 600, -1, 8}},
      // Resolutions are decimal: "0x10" is a width of 0 and a height of 10.
      {"0x10", {kind::resolution, 0, 10, -1, 0}},
      // Items that fail part-way are skipped whole; the next one still counts.
      {"1024X768,auto", {kind::automatic, 0, 0, 0, 0}},
      {"1024x768x32,list", {kind::list, 0, 0, 0, 0}},
      {"1024x768-rgbx,mode=1", {kind::mode_number, 1, 0, 0, 0}},
      {"1024x,auto", {kind::automatic, 0, 0, 0, 0}},
      {"1024x768-,list", {kind::list, 0, 0, 0, 0}},
      {"1024x768-x,list", {kind::list, 0, 0, 0, 0}},
      {"automatic,list", {kind::list, 0, 0, 0, 0}},
      {"mode=2x,auto", {kind::automatic, 0, 0, 0, 0}},
      {"x768,listing,mode=-1", {}},
      {"auto1", {}},
      // Empty items and a trailing comma are passed over.
      {",,auto", {kind::automatic, 0, 0, 0, 0}},
      {"mode=4,", {kind::mode_number, 4, 0, 0, 0}},
      // A later resolution rewrites every field, a later mode number two.
      {"640x480-bgr,1024x768-16", {kind::resolution, 1024, 768, -1, 16}},
      {"640x480-16,mode=2", {kind::mode_number, 2, 480, -1, 16}},
      {"1280x1024-rgb,bogus,,auto", {kind::automatic, 1280, 1024, 0, 0}},
  };
  for (const auto& c : cases) {
    graphics_request = {};
    parse_video_option(c.text.c_str());
    EXPECT_EQ(graphics_request, c.expected) << '"' << c.text << '"';
  }
}

TEST(VideoOption, SeveralOptionsBuildOnOneRequest) {
  graphics_request = {};
  parse_video_option("1024x768-bgr");
  parse_video_option("bogus");
  EXPECT_EQ(graphics_request, (graphics_request_record{kind::resolution, 1024, 768, 1, 0}));
  parse_video_option("list");
  EXPECT_EQ(graphics_request, (graphics_request_record{kind::list, 1024, 768, 1, 0}));
}

}  // namespace
}  // namespace boot
