#include "kernel/log.h"

#include <mutex>

namespace host {
namespace {

std::mutex log_mutex;
std::string& log_text() {
  static std::string text;
  return text;
}

}  // namespace

void log_append(std::string_view text) {
  std::lock_guard lock(log_mutex);
  log_text().append(text);
}

std::string kernel_log() {
  std::lock_guard lock(log_mutex);
  return log_text();
}

void clear_kernel_log() {
  std::lock_guard lock(log_mutex);
  log_text().clear();
}

std::string readable_kernel_log() {
  const std::string raw = kernel_log();
  std::string shown;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\001' && i + 1 < raw.size()) {
      shown += '<';
      shown += raw[++i];
      shown += '>';
    } else {
      shown += raw[i];
    }
  }
  return shown;
}

}  // namespace host
