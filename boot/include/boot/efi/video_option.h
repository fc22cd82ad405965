// The graphics request taken from "video=efifb:" options.
#pragma once

namespace boot {

// Parses the text after "efifb:" into the graphics request; several options
// are parsed in turn into the same request.
void parse_video_option(const char* text);

}  // namespace boot
