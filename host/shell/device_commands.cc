// Shell commands for the device tree: list directories, show and write
// attribute files, and read or write binary files in hexadecimal.
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "kernel/device_tree.h"
#include "shell/shell.h"

namespace host::shell {
namespace {

int failed(ssize_t error, std::ostream& out) {
  out << "error " << error << "\n";
  return 1;
}

// A non-negative number in C notation (decimal, 0x.., 0..), or -1.
long long number(const std::string& text) {
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  return text.empty() || *end != '\0' || value < 0 ? -1 : value;
}

int ls(const words& arguments, std::ostream& out) {
  if (arguments.size() > 2) {
    out << "usage: ls [PATH]\n";
    return 1;
  }
  auto entries = list_directory(arguments.size() == 2 ? arguments[1] : "class");
  if (!entries) {
    out << "no such directory\n";
    return 1;
  }
  for (const auto& entry : *entries) out << entry << "\n";
  return 0;
}

int cat(const words& arguments, std::ostream& out) {
  if (arguments.size() != 2) {
    out << "usage: cat PATH\n";
    return 1;
  }
  file_read got = read_file(arguments[1]);
  if (got.result < 0) return failed(got.result, out);
  out << got.data;
  return 0;
}

int write(const words& arguments, std::ostream& out) {
  if (arguments.size() != 3) {
    out << "usage: write PATH TEXT\n";
    return 1;
  }
  const std::string text = arguments[2] + "\n";
  ssize_t result = write_file(arguments[1], text);
  if (result < 0) return failed(result, out);
  out << "wrote " << result << " of " << text.size() << " bytes\n";
  return 0;
}

int hexdump(const words& arguments, std::ostream& out) {
  long long offset = arguments.size() > 2 ? number(arguments[2]) : 0;
  long long count = arguments.size() > 3 ? number(arguments[3]) : 256;
  if (arguments.size() < 2 || arguments.size() > 4 || offset < 0 || count < 0) {
    out << "usage: hexdump PATH [OFFSET [COUNT]]\n";
    return 1;
  }
  file_read got = read_file(arguments[1], offset, static_cast<size_t>(count));
  if (got.result < 0) return failed(got.result, out);
  for (size_t i = 0; i < got.data.size(); ++i) {
    char text[24];
    if (i % 16 == 0) {
      std::snprintf(text, sizeof text, "%08llx:", static_cast<unsigned long long>(offset + i));
      out << text;
    }
    std::snprintf(text, sizeof text, " %02x", static_cast<uint8_t>(got.data[i]));
    out << text;
    if (i % 16 == 15 || i + 1 == got.data.size()) out << "\n";
  }
  out << got.result << " bytes\n";
  return 0;
}

int hexwrite(const words& arguments, std::ostream& out) {
  long long offset = arguments.size() > 2 ? number(arguments[2]) : -1;
  std::string bytes;
  for (size_t i = 3; i < arguments.size(); ++i) {
    long long byte = number("0x" + arguments[i]);
    if (byte < 0 || byte > 0xff || arguments[i].size() > 2) offset = -1;
    bytes += static_cast<char>(byte);
  }
  if (arguments.size() < 4 || offset < 0) {
    out << "usage: hexwrite PATH OFFSET BYTE...\n";
    return 1;
  }
  ssize_t result = write_file(arguments[1], bytes, offset);
  if (result < 0) return failed(result, out);
  out << "wrote " << result << " of " << bytes.size() << " bytes\n";
  return 0;
}

const bool registered =
    add_command({"ls", "ls [PATH]", "list a directory of the device tree (default: class)", ls}) &&
    add_command({"cat", "cat PATH", "show an attribute file", cat}) &&
    add_command({"write", "write PATH TEXT", "write TEXT and a newline to an attribute file", write}) &&
    add_command({"hexdump", "hexdump PATH [OFFSET [COUNT]]",
                 "show bytes of a file in hexadecimal (256 unless COUNT)", hexdump}) &&
    add_command({"hexwrite", "hexwrite PATH OFFSET BYTE...",
                 "write bytes given in hexadecimal at OFFSET", hexwrite});

}  // namespace
}  // namespace host::shell
