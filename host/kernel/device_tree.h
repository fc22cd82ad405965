// The device tree as people and tests see it: directories and attribute
// files under "class/<class>/<device>/", read and written like files.
// Every call returns a byte count or a negative error number: -ENOENT for a
// path that names nothing, -EISDIR for a directory, -EACCES where the mode or
// the missing handler forbids the access, or what the handler returned.
#pragma once

#include <orvik/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct file_read {
  ssize_t result;
  std::string data;
};

file_read read_file(std::string_view path, int64_t offset = 0, size_t count = 4096);
ssize_t write_file(std::string_view path, std::string_view data, int64_t offset = 0);

// Names in a directory, in creation order; nullopt when it does not exist.
std::optional<std::vector<std::string>> list_directory(std::string_view path);
// A binary file's size as fixed at its creation, a plain file's page size.
std::optional<size_t> file_size(std::string_view path);
std::optional<uint16_t> file_mode(std::string_view path);

// The next class or device creation fails with `error` (negative).
void fail_next_class_create(int error);
void fail_next_device_create(int error);

}  // namespace host
