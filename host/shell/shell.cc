#include "shell/shell.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace host::shell {
namespace {

std::vector<command>& table() {
  static std::vector<command> entries;
  return entries;
}

std::string& directory() {
  static std::string path = ".";
  return path;
}

}  // namespace

bool add_command(const command& entry) {
  auto& entries = table();
  const bool taken = std::any_of(entries.begin(), entries.end(), [&](const command& c) {
    return std::string(c.name) == entry.name;
  });
  if (taken) return false;
  entries.push_back(entry);
  return true;
}

std::vector<command> commands() {
  auto sorted = table();
  std::sort(sorted.begin(), sorted.end(),
            [](const command& a, const command& b) { return std::string(a.name) < b.name; });
  return sorted;
}

words split_words(const std::string& line) {
  words result;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (in_word) result.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) result.push_back(word);
  return result;
}

int run_line(const std::string& line, std::ostream& out) {
  const auto arguments = split_words(line);
  if (arguments.empty() || arguments[0][0] == '#') return 0;
  for (const auto& entry : table()) {
    if (arguments[0] == entry.name) return entry.run(arguments, out);
  }
  out << "unknown command '" << arguments[0] << "' (try help)\n";
  return 1;
}

int run_script(std::istream& in, std::ostream& out) {
  int failed = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (run_line(line, out) != 0) ++failed;
  }
  return failed;
}

void set_module_directory(const std::string& path) { directory() = path; }
std::string module_directory() { return directory(); }

}  // namespace host::shell
