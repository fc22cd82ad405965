// A stand-in for the graphics option parser: records the texts it is given.
#pragma once

#include <string>
#include <vector>

namespace boot::testing {

extern std::vector<std::string> video_options;

}  // namespace boot::testing
