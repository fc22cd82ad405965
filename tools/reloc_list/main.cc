// reloc_list KERNEL_ELF OUTPUT: writes the relocation_list of the kernel proper.
#include "relocation_list.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KERNEL_ELF OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    const auto list = tools::relocation_list_bytes(tools::relocation_targets(tools::elf32_file::read(argv[1])));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size()));
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reloc_list: %s: %s\n", argv[1], e.what());
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
