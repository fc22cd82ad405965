// Recording stand-ins for the steps that setup_main and enter_protected_mode
// call (console selection, processor check, probes, display mode, A20 gate),
// and port routines that log into the same trace: "out PORT VALUE" (the
// delay port as "delay"), the steps by name, the mode-switch events.
#pragma once

#include <boot/port_io.h>

#include <functional>
#include <string>
#include <vector>

namespace boot::testing {

struct sequence_fakes {
  std::vector<std::string> trace;
  int check_processor_result = 0;
  int open_a20_gate_result = 0;
  // Runs inside each fake step, after it has been logged.
  std::function<void(const std::string& step)> on_step;

  // Installs the logging port routines and the mode-switch callback.
  void install();
  // The trace without the delay port.
  std::vector<std::string> without_delays() const;
};

extern sequence_fakes fakes;

}  // namespace boot::testing
