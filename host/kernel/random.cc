#include "random.h"

#include <orvik/export.h>
#include <orvik/random.h>

#include <mutex>
#include <random>

namespace host {
namespace {

std::mutex random_lock;
random_source forced;
std::mt19937 generator{std::random_device{}()};

}  // namespace

void set_random_source(random_source source) {
  std::lock_guard guard(random_lock);
  forced = std::move(source);
}

}  // namespace host

extern "C" void get_random_bytes(void* buf, int len) {
  if (len <= 0) return;
  auto* bytes = static_cast<unsigned char*>(buf);
  std::lock_guard guard(host::random_lock);
  if (host::forced) {
    host::forced(bytes, static_cast<std::size_t>(len));
    return;
  }
  for (int i = 0; i < len; ++i) bytes[i] = static_cast<unsigned char>(host::generator());
}
EXPORT_SYMBOL(get_random_bytes);
