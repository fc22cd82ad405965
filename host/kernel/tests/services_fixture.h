// Each test loads services_probe into a fresh host state and calls its
// exports the way the kernel proper calls module routines.
#pragma once

#include <gtest/gtest.h>

#include "kernel/clock.h"
#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "kernel/log.h"
#include "loader/module_loader.h"

namespace host::testing {

class services_test : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_cpu(0);
    ASSERT_TRUE(set_possible_cpus(0x1)) << "a test before left a per-processor area";
    reset_cpu_state();
    reset_clock();
    clear_kernel_faults();
    const auto result = load_module(SERVICES_PROBE_KO, arguments());
    ASSERT_TRUE(result.ok()) << result.message;
    clear_kernel_log();
  }

  void TearDown() override {
    if (module_loaded("services_probe")) unload_module("services_probe");
    clear_kernel_log();
    clear_kernel_faults();
  }

  virtual const char* arguments() const { return ""; }

  // The module's export `name` as a function of type F.
  template <typename F>
  F* probe(const char* name) {
    void* address = find_module_export(name);
    if (address == nullptr) ADD_FAILURE() << "services_probe does not export " << name;
    return reinterpret_cast<F*>(address);
  }
};

}  // namespace host::testing
