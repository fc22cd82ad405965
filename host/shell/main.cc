// orvik-host: the host shell. Reads commands from standard input; exits with
// 1 when any command failed.
#include <cstring>
#include <iostream>

#include "shell/shell.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--modules") == 0 && i + 1 < argc) {
      host::shell::set_module_directory(argv[++i]);
    } else {
      std::cerr << "usage: " << argv[0] << " [--modules DIRECTORY] < commands\n";
      return 2;
    }
  }
  return host::shell::run_script(std::cin, std::cout) == 0 ? 0 : 1;
}
