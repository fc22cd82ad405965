// What one full flash image costs on a C2 port: strobes and busy-wait time
// (the host's clock, which moves only when the core busy-waits) for access,
// enable, erase, writing the image in 128-byte pieces and reading it back,
// through the attribute files of a GPIO port in front of a target model.
//
//   c2port_bench [BLOCK_SIZE BLOCKS]   (default 512 32)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "kernel/clock.h"
#include "kernel/cpu.h"
#include "kernel/device_tree.h"
#include "loader/module_loader.h"
#include "models/c2_gpio.h"
#include "models/c2_target.h"
#include "models/port_device.h"

namespace {

// One step's cost, held as differences and not as counter readings, so the figures of several
// steps can be added up for the total.
struct figures {
  uint64_t strobes = 0;
  uint64_t waited_us = 0;
  double wall_ms = 0;
};

// Reads the strobe and busy-wait counters before and after the step and returns the differences,
// so neither has to be reset between steps. A step that returns false ends the program with status
// 1, since the later steps build on it.
figures measure(host::c2_target& target, const std::function<bool()>& step) {
  uint64_t strobes = target.strobe_count();
  uint64_t waited = host::busy_wait_microseconds();
  auto start = std::chrono::steady_clock::now();
  if (!step()) {
    std::fprintf(stderr, "c2port_bench: a step failed\n");
    std::exit(1);
  }
  std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  return {target.strobe_count() - strobes, host::busy_wait_microseconds() - waited, wall.count()};
}

void print(const char* what, const figures& f) {
  std::printf("%-22s %10llu strobes %12.3f ms busy-wait %10.1f ms host\n", what,
              static_cast<unsigned long long>(f.strobes), f.waited_us / 1000.0, f.wall_ms);
}

}  // namespace

int main(int argc, char** argv) {
  // Both arguments must be given for either to count: with one alone argc is 2 and the defaults
  // stand, 512 x 32 = 16384 bytes.
  unsigned block_size = argc > 2 ? std::strtoul(argv[1], nullptr, 0) : 512;
  unsigned blocks = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 32;
  // Widened before the multiplication, so that with a 64-bit size_t two large factors cannot wrap
  // to a small product and pass the limit below.
  size_t size = size_t{block_size} * blocks;
  if (block_size == 0 || blocks == 0 || size > 65536) {
    std::fprintf(stderr, "usage: %s [BLOCK_SIZE BLOCKS], at most 65536 bytes\n", argv[0]);
    return 2;
  }

  host::c2_target target({0x28, 0x01, static_cast<uint16_t>(block_size), static_cast<uint16_t>(blocks)},
                         [] { return host::clock_microseconds() * 1000; });
  target.keep_records(false);
  host::c2_gpio gpio(target);
  host::port_attachment attachment(0x2e0, host::c2_gpio::port_count, gpio);
  // Loaded in list order, the core first. The io= value has to be the base at which the attachment
  // above puts the model, and the geometry has to agree with the one given to the target.
  for (const auto& [path, arguments] :
       {std::pair<const char*, std::string>{CORE_KO, ""},
        {C2PORT_GPIO_KO, "io=0x2e0 block_size=" + std::to_string(block_size) +
                             " blocks=" + std::to_string(blocks)}}) {
    auto loaded = host::load_module(path, arguments);
    if (!loaded.ok()) {
      std::fprintf(stderr, "c2port_bench: %s\n", loaded.message.c_str());
      return 1;
    }
  }

  const std::string dir = "class/c2port/c2port0/";
  auto put = [&](const char* attribute) { return host::write_file(dir + attribute, "1") == 1; };
  std::string image(size, '\0');
  // 131 is odd, so the pattern goes through all 256 byte values before it repeats: 7, 138, 13 (269
  // - 256) and so on. A piece stored 128 bytes off therefore shows in the comparison.
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 131 + 7);

  std::printf("flash of %u blocks x %u bytes (%zu bytes)\n", blocks, block_size, size);
  figures access = measure(target, [&] { return put("access"); });
  figures enable = measure(target, [&] { return put("flash_access"); });
  figures erase = measure(target, [&] { return put("flash_erase"); });
  figures write = measure(target, [&] {
    // The size need not be a multiple of 128: substr cuts the last piece short, so 200 bytes go
    // out as 128 and 72. A partly accepted piece fails the step.
    for (size_t offset = 0; offset < size; offset += 128) {
      std::string piece = image.substr(offset, 128);
      if (host::write_file(dir + "flash_data", piece, offset) != static_cast<ssize_t>(piece.size()))
        return false;
    }
    return true;
  });
  figures read = measure(target, [&] {
    std::string back;
    // A short read needs no check of its own: it leaves `back` shorter than the image, and the
    // comparison fails.
    for (size_t offset = 0; offset < size; offset += 128) back += host::read_file(dir + "flash_data", offset, 128).data;
    return back == image;
  });
  print("access", access);
  print("flash programming", enable);
  print("erase", erase);
  print("write image", write);
  print("read image", read);
  figures all{access.strobes + enable.strobes + erase.strobes + write.strobes + read.strobes,
              access.waited_us + enable.waited_us + erase.waited_us + write.waited_us + read.waited_us,
              access.wall_ms + enable.wall_ms + erase.wall_ms + write.wall_ms + read.wall_ms};
  print("whole image", all);
  // Counts the write step alone; access, enable and erase are not spread over the bytes.
  std::printf("per written byte: %.1f strobes, %.1f us busy-wait\n", double(write.strobes) / size,
              double(write.waited_us) / size);

  host::unload_module("c2port_gpio");
  host::unload_module("core");
  return 0;
}
