/*
 * Appends each text given to parse_video_option to a global list, which keeps growing until a test
 * clears it.
 */
#include "fake_video_option.h"

#include <boot/efi/video_option.h>

namespace boot::testing {

std::vector<std::string> video_options;

}  // namespace boot::testing

void boot::parse_video_option(const char* text) { testing::video_options.emplace_back(text); }
