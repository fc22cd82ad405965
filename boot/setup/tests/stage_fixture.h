// A fresh 16-bit stage for each test: zeroed boot_params, processor record
// and heap, a fake BIOS that answers teletype output, and helpers that read
// what the stage printed and asked.
#pragma once

#include <boot/console.h>
#include <boot/cpu.h>
#include <boot/instruction.h>
#include <boot/phys.h>
#include <boot/setup/bios.h>
#include <boot/setup/heap.h>
#include <boot/setup/msr.h>
#include <boot/setup/stage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace boot::testing {

// A BIOS service answering one (vector, AH) pair; teletype output is always
// answered (and collected) by the fixture.
using bios_handler = std::function<void(bios_regs& regs)>;

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_boot_params = {};
    setup_model = {};
    setup_heap_next = setup_heap_end = setup_model.memory_end;
    cpu = {};
    instruction::model = {};
    msrs = {};
    serial_base = 0;
    bios = {};
    printed.clear();
    handlers.clear();
    bios.service = [this](u8 vector, bios_regs& regs) {
      if (vector == 0x10 && regs.eax.h == 0x0E) {
        printed.push_back(static_cast<char>(regs.eax.l));
        return;
      }
      for (auto& [v, ah, handler] : handlers) {
        if (v == vector && ah == regs.eax.h) {
          handler(regs);
          return;
        }
      }
    };
  }

  void TearDown() override {
    for (u32 base : mapped) phys_unmap(base);
  }

  void answer(u8 vector, u8 ah, bios_handler handler) { handlers.push_back({vector, ah, std::move(handler)}); }

  // Requests other than teletype output, in order.
  std::vector<bios_request> calls() const {
    std::vector<bios_request> out;
    for (const bios_request& r : bios.requests) {
      if (!(r.vector == 0x10 && r.regs.eax.h == 0x0E)) out.push_back(r);
    }
    return out;
  }

  std::vector<bios_request> calls_to(u8 vector, u8 ah) const {
    std::vector<bios_request> out;
    for (const bios_request& r : bios.requests) {
      if (r.vector == vector && r.regs.eax.h == ah) out.push_back(r);
    }
    return out;
  }

  // The command line at a physical address (one window of 64 KiB past it).
  void command_line(u32 address, const std::string& text) {
    u32 base = address & ~u32{15};
    lines.emplace_back(0x10000 + 16, 0);
    std::memcpy(lines.back().data() + (address - base), text.data(), text.size());
    phys_map(base, static_cast<u32>(lines.back().size()), lines.back().data());
    mapped.push_back(base);
    setup_boot_params.protocol_header.command_line_address = address;
  }

  void processor(const char (&vendor)[13], u32 leaf1_eax, u32 leaf1_edx) {
    u32 words[3];
    std::memcpy(words, vendor, 12);
    instruction::model.leaves.push_back({0, 0, {1, words[0], words[2], words[1]}});
    instruction::model.leaves.push_back({1, 0, {leaf1_eax, 0, 0, leaf1_edx}});
  }

  std::string printed;
  std::vector<std::tuple<u8, u8, bios_handler>> handlers;
  std::vector<std::vector<u8>> lines;
  std::vector<u32> mapped;
};

}  // namespace boot::testing
