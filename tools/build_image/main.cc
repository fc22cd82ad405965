// build_image: writes the boot image from its linked parts.
//   build_image SETUP_ELF SETUP_BIN PART_ELF PART_BIN KERNEL_ELF PAYLOAD OUTPUT
#include "image_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  // The empty braces become a default-constructed iterator, which marks the end of the stream, so
  // the whole file is read.
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s SETUP_ELF SETUP_BIN PART_ELF PART_BIN KERNEL_ELF PAYLOAD OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    const tools::image_inputs in{
        .setup = {tools::elf32_file::read(argv[1]), read_file(argv[2])},
        .part = {tools::elf32_file::read(argv[3]), read_file(argv[4])},
        .kernel = tools::elf32_file::read(argv[5]),
        .payload = read_file(argv[6]),
    };
    const std::vector<uint8_t> image = tools::build_image(in);
    std::ofstream out(argv[7], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Flushing here brings out a write error while it can still be reported; the destructor would
    // drop it. A failed open ends here too, since it leaves the stream in a failed state.
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[7]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_image: %s\n", e.what());
    // Runs for a bad input as well, so an image left by an earlier run does not pass for the
    // result of this one.
    std::remove(argv[7]);
    return 1;
  }
  return 0;
}
