/*
 * Replaces the stages around setup_main and enter_protected_mode with functions that append their
 * names to one global trace. Port writes and mode-switch events go into the same list once install
 * has run, so a test can compare the order of all of them.
 */
#include "sequence_fakes.h"

#include <boot/early_console.h>
#include <boot/setup/mode_switch.h>
#include <boot/setup/probes.h>
#include <boot/setup/processor_check.h>
#include <boot/setup/protected_mode.h>
#include <boot/setup/video.h>

#include <cstdio>

namespace boot {

namespace {

void step(const char* name) {
  testing::fakes.trace.push_back(name);
  if (testing::fakes.on_step) testing::fakes.on_step(name);
}

}  // namespace

void early_console_setup() { step("early_console_setup"); }
int check_processor() {
  step("check_processor");
  return testing::fakes.check_processor_result;
}
void probe_memory() { step("probe_memory"); }
void probe_keyboard() { step("probe_keyboard"); }
void probe_ist() { step("probe_ist"); }
int probe_power_bios() {
  step("probe_power_bios");
  // A fixed failure: the start-up sequence is expected to go on to the disks regardless.
  return -1;
}
void probe_disks() { step("probe_disks"); }
void choose_video_mode() { step("choose_video_mode"); }
int open_a20_gate() {
  step("open_a20_gate");
  return testing::fakes.open_a20_gate_result;
}

}  // namespace boot

namespace boot::testing {

sequence_fakes fakes;

namespace {

u8 read_byte(u16 port) {
  char text[32];
  std::snprintf(text, sizeof text, "in %x", port);
  fakes.trace.push_back(text);
  return 0;
}

void write_byte(u8 value, u16 port) {
  char text[32];
  // Another value written to port 0x80 is logged as an ordinary write.
  if (port == 0x80 && value == 0) {
    fakes.trace.push_back("delay");
    return;
  }
  // The port is printed before the value, the reverse of the argument order.
  std::snprintf(text, sizeof text, "out %x %x", port, value);
  fakes.trace.push_back(text);
}

void write_word(u16 value, u16 port) {
  char text[32];
  std::snprintf(text, sizeof text, "outw %x %x", port, value);
  fakes.trace.push_back(text);
}

}  // namespace

void sequence_fakes::install() {
  port_io_ops = {read_byte, write_byte, write_word};
  // The callback writes to the global object, whichever instance install was called on.
  mode_switch_log.on_event = [](const char* event) { fakes.trace.push_back(event); };
}

std::vector<std::string> sequence_fakes::without_delays() const {
  std::vector<std::string> out;
  for (const std::string& entry : trace) {
    if (entry != "delay") out.push_back(entry);
  }
  return out;
}

}  // namespace boot::testing
