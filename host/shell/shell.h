// The host shell: one command per line, looked up in a table that any source
// linked into the shell can add to:
//
//   const bool registered = host::shell::add_command(
//       {"name", "name ARGS", "what it does", run_name});
//
// A command gets its words (the command's name first) and writes its output;
// it returns 0, or non-zero when it failed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace host::shell {

using words = std::vector<std::string>;

struct command {
  const char* name;
  const char* usage;
  const char* help;
  int (*run)(const words& arguments, std::ostream& out);
};

// False (and nothing added) when the name is taken.
bool add_command(const command& entry);
std::vector<command> commands();

// Words separated by blanks; double quotes keep blanks inside one word.
words split_words(const std::string& line);

// Runs one line; blank lines and lines starting with '#' do nothing.
int run_line(const std::string& line, std::ostream& out);
// Runs every line; the number of lines that failed.
int run_script(std::istream& in, std::ostream& out);

// Where `load NAME` looks for NAME.ko.
void set_module_directory(const std::string& directory);
std::string module_directory();

}  // namespace host::shell
