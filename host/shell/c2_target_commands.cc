// Shell command that puts a C2 target model behind a one-port line adapter,
// for the GPIO C2 port driver to find: c2target IO BLOCK_SIZE BLOCKS.
#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

#include "kernel/clock.h"
#include "kernel/cpu.h"
#include "models/c2_gpio.h"
#include "models/c2_target.h"
#include "shell/shell.h"

namespace host::shell {
namespace {

struct attached_target {
  explicit attached_target(c2_target::identity id)
      : target(id, [] { return clock_microseconds() * 1000; }), gpio(target) {
    target.set_interrupt_probe(local_irqs_enabled);
    target.keep_records(false);
  }
  c2_target target;
  c2_gpio gpio;
};

// Targets stay for the rest of the session.
std::vector<std::unique_ptr<attached_target>>& targets() {
  static std::vector<std::unique_ptr<attached_target>> list;
  return list;
}

long number(const std::string& text, long limit) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  return text.empty() || *end != '\0' || value < 0 || value > limit ? -1 : value;
}

int c2target(const words& arguments, std::ostream& out) {
  long io = arguments.size() == 4 || arguments.size() == 6 ? number(arguments[1], 0xfffe) : -1;
  long block_size = io >= 0 ? number(arguments[2], 0xffff) : -1;
  long blocks = io >= 0 ? number(arguments[3], 0xffff) : -1;
  long dev_id = arguments.size() == 6 ? number(arguments[4], 0xff) : 0x16;
  long rev_id = arguments.size() == 6 ? number(arguments[5], 0xff) : 0x02;
  if (io < 0 || block_size < 0 || blocks < 0 || dev_id < 0 || rev_id < 0 ||
      block_size * blocks > 65536) {
    out << "usage: c2target IO BLOCK_SIZE BLOCKS [DEV_ID REV_ID]\n";
    return 1;
  }
  auto attached = std::make_unique<attached_target>(
      c2_target::identity{static_cast<uint8_t>(dev_id), static_cast<uint8_t>(rev_id),
                          static_cast<uint16_t>(block_size), static_cast<uint16_t>(blocks)});
  if (!attach_ports(static_cast<uint16_t>(io), c2_gpio::port_count, attached->gpio)) {
    out << "port " << arguments[1] << " is taken\n";
    return 1;
  }
  targets().push_back(std::move(attached));
  out << "C2 target at " << arguments[1] << ": " << block_size * blocks << " bytes of flash\n";
  return 0;
}

const bool registered = add_command(
    {"c2target", "c2target IO BLOCK_SIZE BLOCKS [DEV_ID REV_ID]",
     "put a C2 target model (flash of BLOCKS x BLOCK_SIZE) behind a line adapter at port IO",
     c2target});

}  // namespace
}  // namespace host::shell
