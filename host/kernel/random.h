// The host's random generator, which tests may replace to force the bytes
// that module code draws.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

using random_source = std::function<void(unsigned char* buf, std::size_t len)>;

// An empty source restores the host's own generator.
void set_random_source(random_source source);

}  // namespace host
