// Frames through two test boards joined back to back: the vanta library and
// the board driver loaded as modules, each transmission completing at once,
// every copy going through the port-I/O path to the controller models. The
// figures are host time, so they give what one frame costs the host.
//
//   vanta_bench [FRAMES]   (default 20000 for each size)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/cpu.h"
#include "loader/module_loader.h"
#include "models/vanta_board.h"
#include "models/vanta_wire.h"
#include "net/netdevice.h"
#include "net/stack.h"

namespace {

constexpr uint8_t station_a[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t station_b[6] = {0x00, 0x66, 0x77, 0x88, 0x99, 0xaa};

void fail(const char* what) {
  std::fprintf(stderr, "vanta_bench: %s\n", what);
  std::exit(1);
}

void run(net_device* from, net_device* to, size_t size, unsigned frames, const char* bus) {
  std::vector<uint8_t> frame(size, 0x5a);
  std::copy(station_b, station_b + 6, frame.begin());
  unsigned received = 0;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < frames; ++i) {
    frame[14] = static_cast<uint8_t>(i);
    if (host::stack_transmit(from, frame) != NETDEV_TX_OK) fail("a frame was refused");
    received += static_cast<unsigned>(host::take_received_frames(to).size());
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (received != frames) fail("frames were lost");
  std::printf("%-5s %5zu bytes  %9.0f frames/s  %7.2f MB/s  %8.2f us/frame\n", bus, size, frames / wall.count(),
              frames * static_cast<double>(size) / wall.count() / 1e6, wall.count() * 1e6 / frames);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned frames = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0)) : 20000;
  host::set_current_cpu(0);
  for (const char* wide : {"wide=0", "wide=1"}) {
    host::vanta_board board_a(0x300, 5, station_a), board_b(0x320, 9, station_b);
    host::connect_back_to_back(board_a.nic(), board_b.nic());
    for (auto* nic : {&board_a.nic(), &board_b.nic()}) {
      nic->record_accesses(false);
      nic->set_auto_complete(true);
    }
    if (!host::load_module(VANTA_KO).ok()) fail("vanta did not load");
    if (!host::load_module(VANTA_BOARD_KO, std::string("io0=0x300 irq0=5 io1=0x320 irq1=9 ") + wide).ok())
      fail("vanta_board did not load");
    const auto devices = host::net_devices();
    if (devices.size() != 2 || host::open_netdev(devices[0]) || host::open_netdev(devices[1]))
      fail("the devices did not come up");
    for (size_t size : {60, 512, 1514}) run(devices[0], devices[1], size, frames, wide[5] == '1' ? "word" : "byte");
    host::close_netdev(devices[0]);
    host::close_netdev(devices[1]);
    host::unload_module("vanta_board");
    host::unload_module("vanta");
  }
  return 0;
}
