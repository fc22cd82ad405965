// A display for the video tests: a fake video BIOS (modes, cursor, VBE with
// its mode list, EDID), keyboard and clock, VGA registers behind
// port_io_ops, the BIOS data area and both text screens, and the video state
// of the stage set back to its start.
#pragma once

#include <boot/port_io.h>
#include <boot/setup/bios_data_area.h>
#include <boot/setup/far_memory.h>
#include <boot/setup/vbe.h>
#include <boot/setup/video_cards.h>
#include <boot/setup/video_selection.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "stage_fixture.h"

namespace boot::testing {

struct vga_write {
  u16 port;
  u8 index;  // for word writes; 0 for byte writes
  u8 value;
  bool operator==(const vga_write&) const = default;
};

// Index/data register pairs: a byte write to a pair's index port selects a
// register, a byte read of index port + 1 reads it, a word write sets both.
struct vga_port_model {
  u8 misc_output = 0x01;  // colour
  std::map<u16, u8> selected;
  std::map<std::pair<u16, u8>, u8> registers;
  std::vector<vga_write> writes;  // word writes and misc output writes

  u8 reg(u16 port, u8 index) const {
    auto it = registers.find({port, index});
    return it == registers.end() ? 0 : it->second;
  }
  // Word writes to one port as (index, value) pairs.
  std::vector<std::pair<u8, u8>> indexed_writes(u16 port) const {
    std::vector<std::pair<u8, u8>> out;
    for (const vga_write& w : writes) {
      if (w.port == port && w.port != vga_misc_output_write) out.push_back({w.index, w.value});
    }
    return out;
  }
};

inline vga_port_model* active_vga;

inline u8 vga_read_byte(u16 port) {
  if (port == vga_misc_output_read) return active_vga->misc_output;
  u16 index_port = static_cast<u16>(port - 1);
  return active_vga->reg(index_port, active_vga->selected[index_port]);
}
inline void vga_write_byte(u8 value, u16 port) {
  if (port == vga_misc_output_write) {
    active_vga->misc_output = value;
    active_vga->writes.push_back({port, 0, value});
    return;
  }
  active_vga->selected[port] = value;
}
inline void vga_write_word(u16 value, u16 port) {
  u8 index = static_cast<u8>(value);
  u8 data = static_cast<u8>(value >> 8);
  active_vga->registers[{port, index}] = data;
  active_vga->writes.push_back({port, index, data});
}

// What a text mode leaves in the BIOS data area (the character height
// stays as it was).
struct text_geometry {
  u16 cols;
  u8 rows;
};

struct video_bios_model {
  s32 adapter = 2;  // 0 CGA/MDA/HGC, 1 EGA, 2 VGA
  u16 ega_info = 0x0003;
  u8 mode = 3;
  // Modes that int 10h AH=00h takes; empty: every mode.
  std::set<u8> takes;
  // Modes that come out as graphics (the attribute controller's bit 0).
  std::set<u8> graphics;
  std::map<u8, text_geometry> geometry = {{3, {80, 25}}, {7, {80, 25}}};
  u8 cursor_col = 0;
  u8 cursor_row = 0;
  u16 cursor_shape = 0x0607;

  bool vbe = false;
  u16 vbe_version = 0x0300;
  std::array<u8, 4> signature = {'V', 'E', 'S', 'A'};
  u32 capabilities = 0;
  u16 total_memory = 0x100;
  std::vector<u16> mode_numbers;  // without the 0xFFFF end
  bool list_end = true;
  std::map<u16, vbe_mode_block> modes;
  bool mode_set_fails = false;
  std::optional<u16> vbe_mode_set;
  std::optional<u8> dac_width;  // answer of function 4F08h
  std::optional<std::pair<u16, u16>> pm_interface;
  bool ddc = false;
  std::array<u8, 128> edid{};

  std::deque<u8> typed;
  u32 clock_reads_since_key = 0;
  u8 seconds = 0;
  bool clock_runs = true;
};

inline vbe_mode_block linear_mode(u16 width, u16 height, u8 depth, u8 model = 6) {
  vbe_mode_block block{};
  block.ModeAttributes = 0x9B;
  block.XResolution = width;
  block.YResolution = height;
  block.BitsPerPixel = depth;
  block.NumberOfPlanes = 1;
  block.MemoryModel = model;
  return block;
}

inline vbe_mode_block vbe_text_mode(u16 cols, u16 rows) {
  vbe_mode_block block{};
  block.ModeAttributes = 0x07;
  block.XResolution = cols;
  block.YResolution = rows;
  return block;
}

inline constexpr u16 mode_list_segment = 0xC000;

class VideoTest : public StageTest {
 protected:
  // Tests of tables call SetUp again for each case.
  void SetUp() override {
    for (u32 base : mapped) phys_unmap(base);
    mapped.clear();
    StageTest::SetUp();
    static const std::array<video_card, video_card_count> pristine = {video_cards[0], video_cards[1],
                                                                       video_cards[2]};
    for (u32 i = 0; i < video_card_count; ++i) video_cards[i] = pristine[i];
    video_adapter = forced_cols = forced_rows = graphic_mode = restore_screen = 0;
    probed_classes[0] = probed_classes[1] = 0;
    saved_screen = {};
    video_segment = 0;
    far_copy_segment = 0;
    vbe_info_block = {};
    vbe_mode_info = {};

    model = {};
    vga = {};
    active_vga = &vga;
    port_io_ops = {vga_read_byte, vga_write_byte, vga_write_word};
    bda.fill(0);
    colour_screen.assign(0x8000, 0);
    mono_screen.assign(0x8000, 0);
    mode_list.assign(0x10000, 0xEE);
    map(0x400, bda.data(), bda.size());
    map(0xB8000, colour_screen.data(), colour_screen.size());
    map(0xB0000, mono_screen.data(), mono_screen.size());
    map(u32{mode_list_segment} * 16, mode_list.data(), mode_list.size());
    set_geometry(80, 25, 16);

    // Room for the lists and the screen copy unless a test says otherwise.
    setup_heap_end = setup_model.memory_end + 0x4000u;
    bios.service = [this](u8 vector, bios_regs& regs) { serve(vector, regs); };
  }

  void TearDown() override {
    port_io_ops = {};
    active_vga = nullptr;
    StageTest::TearDown();
  }

  void map(u32 base, void* buffer, size_t size) {
    phys_map(base, static_cast<u32>(size), buffer);
    mapped.push_back(base);
  }

  void set_text_size(u16 cols, u8 rows) {
    bda[bda_text_columns - 0x400] = static_cast<u8>(cols);
    bda[bda_text_columns - 0x400 + 1] = static_cast<u8>(cols >> 8);
    bda[bda_last_text_row - 0x400] = static_cast<u8>(rows - 1);
  }

  void set_geometry(u16 cols, u8 rows, u16 char_height) {
    set_text_size(cols, rows);
    bda[bda_char_height - 0x400] = static_cast<u8>(char_height);
    bda[bda_char_height - 0x400 + 1] = static_cast<u8>(char_height >> 8);
  }

  // What the stage printed, without the carriage returns.
  std::string text() const {
    std::string out;
    for (char c : printed) {
      if (c != '\r') out.push_back(c);
    }
    return out;
  }

  void type(const std::string& keys) {
    for (char c : keys) model.typed.push_back(static_cast<u8>(c));
  }

  // int 10h requests (teletype output left out) as AX values, in order.
  std::vector<u16> video_calls() const {
    std::vector<u16> out;
    for (const bios_request& r : bios.requests) {
      if (r.vector == 0x10 && r.regs.eax.h != 0x0E) out.push_back(r.regs.eax.x);
    }
    return out;
  }

  // BIOS modes set by int 10h AH=00h, in order.
  std::vector<u8> modes_set() const {
    std::vector<u8> out;
    for (const bios_request& r : bios.requests) {
      if (r.vector == 0x10 && r.regs.eax.h == 0x00) out.push_back(r.regs.eax.l);
    }
    return out;
  }

  u16 screen_cell(u32 cols, u32 row, u32 col) const {
    const u8* cell = colour_screen.data() + (row * cols + col) * 2;
    return static_cast<u16>(cell[0] | (cell[1] << 8));
  }

  void fill_screen(u32 cols, u32 rows) {
    for (u32 r = 0; r < rows; ++r) {
      for (u32 c = 0; c < cols; ++c) {
        u8* cell = colour_screen.data() + (r * cols + c) * 2;
        cell[0] = static_cast<u8>('A' + r);
        cell[1] = static_cast<u8>(c);
      }
    }
  }

  void serve(u8 vector, bios_regs& regs) {
    if (vector == 0x10) serve_video(regs);
    if (vector == 0x16) serve_keyboard(regs);
    if (vector == 0x1A && regs.eax.h == 0x02) {
      if (model.clock_runs) ++model.seconds;
      ++model.clock_reads_since_key;
      regs.edx.h = model.seconds;
      regs.eflags &= ~flag_carry;
    }
  }

  void serve_keyboard(bios_regs& regs) {
    if (regs.eax.h == 0x01) {
      // A typed key arrives once the clock has been read since the last one,
      // so the flush before the wait finds nothing.
      bool waiting = !model.typed.empty() && model.clock_reads_since_key > 0;
      if (waiting) {
        regs.eflags &= ~u32{0x40};
      } else {
        regs.eflags |= 0x40;
      }
    } else if (regs.eax.h == 0x00) {
      if (model.typed.empty()) throw std::runtime_error("read_key with no key left to type");
      regs.eax.l = model.typed.front();
      model.typed.pop_front();
      model.clock_reads_since_key = 0;
    }
  }

  void serve_video(bios_regs& regs) {
    switch (regs.eax.h) {
      case 0x0E:
        printed.push_back(static_cast<char>(regs.eax.l));
        return;
      case 0x00: {
        u8 wanted = regs.eax.l & 0x7F;
        if (model.takes.empty() || model.takes.count(wanted)) {
          model.mode = wanted;
          auto g = model.geometry.find(wanted);
          if (g != model.geometry.end()) set_text_size(g->second.cols, g->second.rows);
          vga.registers[{0x3C0, 0x10}] = model.graphics.count(wanted) ? 0x01 : 0x00;
          std::fill(colour_screen.begin(), colour_screen.end(), 0);
        }
        return;
      }
      case 0x0F:
        regs.eax.l = model.mode;
        regs.eax.h = 80;
        regs.ebx.h = 0;
        return;
      case 0x03:
        regs.edx.l = model.cursor_col;
        regs.edx.h = model.cursor_row;
        regs.ecx.x = model.cursor_shape;
        return;
      case 0x02:
        model.cursor_col = regs.edx.l;
        model.cursor_row = regs.edx.h;
        return;
      case 0x12:
        if (regs.ebx.l == 0x10 && model.adapter >= 1) regs.ebx.x = model.ega_info;
        return;
      case 0x1A:
        if (model.adapter == 2) regs.eax.l = 0x1A;
        return;
      case 0x4F:
        serve_vbe(regs);
        return;
      default:
        return;
    }
  }

  void serve_vbe(bios_regs& regs) {
    if (!model.vbe) return;
    switch (regs.eax.l) {
      case 0x00: {
        vbe_controller_info info{};
        std::memcpy(info.VbeSignature, model.signature.data(), 4);
        info.VbeVersion = model.vbe_version;
        info.Capabilities = model.capabilities;
        info.VideoModePtr = u32{mode_list_segment} << 16 | 0x0100;
        info.TotalMemory = model.total_memory;
        std::memcpy(far_pointer(regs.es, regs.edi.x), &info, sizeof info);
        for (size_t i = 0; i < model.mode_numbers.size(); ++i) store_mode_number(i, model.mode_numbers[i]);
        if (model.list_end) store_mode_number(model.mode_numbers.size(), 0xFFFF);
        regs.eax.x = vbe_success;
        return;
      }
      case 0x01: {
        auto it = model.modes.find(regs.ecx.x);
        if (it == model.modes.end()) {
          regs.eax.x = 0x014F;
          return;
        }
        std::memcpy(far_pointer(regs.es, regs.edi.x), &it->second, sizeof(vbe_mode_block));
        regs.eax.x = vbe_success;
        return;
      }
      case 0x02:
        if (model.mode_set_fails || !model.modes.count(regs.ebx.x & 0x3FFF)) {
          regs.eax.x = 0x014F;
          return;
        }
        model.vbe_mode_set = regs.ebx.x;
        regs.eax.x = vbe_success;
        return;
      case 0x08:
        if (model.dac_width) {
          regs.ebx.h = *model.dac_width;
          regs.eax.x = vbe_success;
        }
        return;
      case 0x0A:
        if (model.pm_interface) {
          regs.es = model.pm_interface->first;
          regs.edi.x = model.pm_interface->second;
          regs.eax.x = vbe_success;
        }
        return;
      case 0x15:
        if (!model.ddc) return;
        if (regs.ebx.l == 1) std::memcpy(far_pointer(regs.es, regs.edi.x), model.edid.data(), 128);
        regs.eax.x = vbe_success;
        return;
      default:
        return;
    }
  }

  void store_mode_number(size_t i, u16 number) {
    mode_list[0x100 + i * 2] = static_cast<u8>(number);
    mode_list[0x100 + i * 2 + 1] = static_cast<u8>(number >> 8);
  }

  video_bios_model model;
  vga_port_model vga;
  std::array<u8, 0x100> bda{};
  std::vector<u8> colour_screen;
  std::vector<u8> mono_screen;
  std::vector<u8> mode_list;
};

// The entries of one card's list.
inline std::vector<std::array<u16, 4>> entries_of(const video_card& card) {
  std::vector<std::array<u16, 4>> out;
  for (s32 i = 0; i < card.mode_count; ++i) {
    const video_mode_entry& e = card.mode_list[i];
    out.push_back({e.mode_id, e.mode_x, e.mode_y, e.mode_depth});
  }
  return out;
}

}  // namespace boot::testing
