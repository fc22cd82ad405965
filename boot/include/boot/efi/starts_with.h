#pragma once

namespace boot {

// True when text begins with prefix.
bool starts_with(const char* text, const char* prefix);

}  // namespace boot
