#include <orvik/errno.h>
#include <orvik/export.h>
#include <orvik/moduleparam.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Decimal, 0x-hexadecimal or 0-octal, with an optional sign and one
// trailing newline, as an administrator writes it.
int set_int(const char* value, const kernel_param* param) {
  if (value == nullptr || *value == '\0') return -EINVAL;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(value, &end, 0);
  if (end == value || (*end == '\n' ? end[1] != '\0' : *end != '\0')) return -EINVAL;
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return -ERANGE;
  *static_cast<int*>(param->argument) = static_cast<int>(parsed);
  return 0;
}

int get_int(char* buffer, const kernel_param* param) {
  return std::snprintf(buffer, ORVIK_PARAM_TEXT_SIZE, "%d", *static_cast<int*>(param->argument));
}

}  // namespace

extern "C" const kernel_param_ops param_ops_int = {0, set_int, get_int, nullptr};
EXPORT_SYMBOL(param_ops_int);
