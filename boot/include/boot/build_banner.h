// build_banner: the text that identifies this build, made when the image is
// configured (boot/build_banner.cmake). boot_random hashes it.
#pragma once

namespace boot {

inline constexpr unsigned build_banner_length = 198;

extern const char build_banner[build_banner_length + 1];

}  // namespace boot
