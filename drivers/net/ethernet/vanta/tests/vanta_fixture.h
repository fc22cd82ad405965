// Two test boards joined back to back, the library and the board driver
// loaded through the host's loader, and what the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/clock.h"
#include "kernel/cpu.h"
#include "kernel/debug_control.h"
#include "kernel/faults.h"
#include "kernel/irq.h"
#include "kernel/log.h"
#include "loader/module_loader.h"
#include "models/vanta_board.h"
#include "models/vanta_wire.h"
#include "net/netdevice.h"
#include <orvik/etherdevice.h>
#include "net/skbuff.h"
#include "net/stack.h"
#include "vanta.h"

namespace host::testing {

inline constexpr uint8_t station_a[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
inline constexpr uint8_t station_b[6] = {0x00, 0x66, 0x77, 0x88, 0x99, 0xaa};
inline constexpr uint16_t io_a = 0x300, io_b = 0x320;
inline constexpr unsigned irq_a = 5, irq_b = 9;
inline constexpr uint8_t tx_first = 0x40, ring_first = 0x4c, ring_end = 0x80;

inline std::vector<uint8_t> frame_to(const uint8_t* dest, size_t length, unsigned seed = 0) {
  std::vector<uint8_t> f(length);
  for (size_t i = 0; i < length; ++i) f[i] = static_cast<uint8_t>(seed * 7 + i);
  for (size_t i = 0; i < 6 && i < length; ++i) f[i] = dest[i];
  for (size_t i = 0; i < 6 && 6 + i < length; ++i) f[6 + i] = 0x02;
  return f;
}

// Register accesses below the data port as "r7" (a read of offset 7) and
// "w0=0x20" (a write of 0x20 to offset 0), in order.
inline std::vector<std::string> register_traffic(const std::vector<vanta_nic::access>& log) {
  std::vector<std::string> out;
  for (const auto& a : log) {
    if (a.offset >= vanta_nic::data_port) continue;
    char text[16];
    if (a.write)
      std::snprintf(text, sizeof text, "w%u=0x%02x", unsigned{a.offset}, unsigned{a.value});
    else
      std::snprintf(text, sizeof text, "r%u", unsigned{a.offset});
    out.push_back(text);
  }
  return out;
}

class vanta_test : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_cpu(0);
    reset_cpu_state();
    reset_clock();
    clear_kernel_faults();
    reset_skb_controls();
    clear_kernel_log();
  }

  void TearDown() override {
    for (net_device* dev : {a, b})
      if (dev) close_netdev(dev);
    // Unloading frees the devices; a test that tears down itself runs this twice.
    a = b = nullptr;
    if (module_loaded("vanta_board")) {
      EXPECT_TRUE(unload_module("vanta_board").ok());
    }
    if (module_loaded("vanta")) {
      EXPECT_TRUE(unload_module("vanta").ok());
    }
    EXPECT_TRUE(net_devices().empty());
    EXPECT_EQ(live_skbs(), 0u);
    for (const auto& fault : kernel_faults()) ADD_FAILURE() << fault;
    board_a.reset();
    board_b.reset();
    clear_kernel_faults();
    clear_kernel_log();
  }

  // Loads the library with `vanta_arguments` and the board driver for two
  // boards; the devices are a and b, not yet open.
  void bring_up(const std::string& vanta_arguments = "", const std::string& board_arguments = "") {
    board_a = std::make_unique<vanta_board>(io_a, irq_a, station_a);
    board_b = std::make_unique<vanta_board>(io_b, irq_b, station_b);
    ASSERT_TRUE(board_a->attached() && board_b->attached());
    connect_back_to_back(board_a->nic(), board_b->nic());
    auto result = load_module(VANTA_KO, vanta_arguments);
    ASSERT_TRUE(result.ok()) << result.message;
    result = load_module(VANTA_BOARD_KO, "io0=0x300 irq0=5 io1=0x320 irq1=9 " + board_arguments);
    ASSERT_TRUE(result.ok()) << result.message;
    const auto devices = net_devices();
    ASSERT_EQ(devices.size(), 2u);
    a = devices[0];
    b = devices[1];
  }

  void open_both() {
    ASSERT_EQ(open_netdev(a), 0);
    ASSERT_EQ(open_netdev(b), 0);
  }

  vanta_nic& nic_a() { return board_a->nic(); }
  vanta_nic& nic_b() { return board_b->nic(); }
  static ei_priv* ei(net_device* dev) { return ei_local(dev); }

  template <typename F>
  static F* library(const char* name) {
    void* address = find_module_export(name);
    if (address == nullptr) ADD_FAILURE() << "vanta does not export " << name;
    return reinterpret_cast<F*>(address);
  }

  static void debug_on(const std::string& format_piece) {
    EXPECT_GE(set_debug_sites({"vanta", "", format_piece, 0}, true), 1u) << format_piece;
  }

  std::unique_ptr<vanta_board> board_a, board_b;
  net_device* a = nullptr;
  net_device* b = nullptr;
};

}  // namespace host::testing
