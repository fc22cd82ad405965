/*
 * Drives the console output routines against recorded port accesses and a 4x3 text screen held in
 * a plain buffer. The outputs are switched by globals: a nonzero serial_base turns on the serial
 * port, and screen_on sets the size, memory address and index port of the screen. The cursor lives
 * in the screen_info of the current boot parameter block, where a write picks it up and leaves its
 * new place. Tests therefore set outputs and cursor first, write, then compare port traffic, cells
 * and cursor. TearDown turns the outputs off again.
 */
#include <boot/boot_params.h>
#include <boot/console.h>
#include <boot/halt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_ports.h"

namespace boot {
namespace {

using testing::port_write;

constexpr u16 com1 = 0x3F8;

// A small screen in a buffer with attribute bytes that tell the cells apart.
class ConsoleTest : public ::testing::Test {
 protected:
  static constexpr u32 columns = 4;
  static constexpr u32 rows = 3;

  void SetUp() override {
    current_boot_params = &params;
    for (u32 i = 0; i < cells.size(); ++i) {
      // Even bytes are characters and odd bytes attributes. Cell n gets attribute 0x10 + n, so a
      // moved attribute shows which cell it came from.
      cells[i] = (i % 2 == 0) ? '.' : static_cast<u8>(0x10 + i / 2);
    }
  }
  void TearDown() override {
    serial_base = console_columns = console_rows = video_memory = 0;
    video_index_port = 0;
    current_boot_params = nullptr;
  }

  void screen_on(u16 index_port = 0x3D4) {
    console_columns = columns;
    console_rows = rows;
    // Video memory is a 32-bit address, so the buffer has to lie below 4 GiB. The vector is not
    // resized afterwards, which would move it.
    video_memory = static_cast<u32>(reinterpret_cast<uintptr_t>(cells.data()));
    video_index_port = index_port;
  }
  void cursor_at(u8 col, u8 row) {
    params.screen_info.cursor_col = col;
    params.screen_info.cursor_row = row;
  }
  // Characters of one row.
  std::string row_text(u32 row) const {
    std::string s;
    for (u32 x = 0; x < columns; ++x) s.push_back(static_cast<char>(cells[(row * columns + x) * 2]));
    return s;
  }
  u8 attribute(u32 row, u32 col) const { return cells[(row * columns + col) * 2 + 1]; }
  // The port writes that set the hardware cursor: register 0x0E takes the high byte and 0x0F the
  // low byte of the position, counted in cells. Row 2, column 1 is 2 x 4 + 1 = 9, sent as 0 and
  // then 9.
  std::vector<port_write> cursor_programming(u16 index_port, u32 position) const {
    return {{index_port, 0x0E, false},
            {static_cast<u16>(index_port + 1), static_cast<u16>(position >> 8), false},
            {index_port, 0x0F, false},
            {static_cast<u16>(index_port + 1), static_cast<u16>(position & 0xFF), false}};
  }

  boot_params params{};
  std::vector<u8> cells = std::vector<u8>(columns * rows * 2);
  testing::fake_ports ports;
};

TEST_F(ConsoleTest, AllOutputsOffTouchesNothing) {
  cursor_at(1, 2);
  std::vector<u8> before = cells;
  console_write("text\n");
  console_warn("x");
  EXPECT_TRUE(ports.writes.empty());
  EXPECT_TRUE(ports.reads.empty());
  EXPECT_EQ(cells, before);
  EXPECT_EQ(params.screen_info.cursor_col, 1);
  EXPECT_EQ(params.screen_info.cursor_row, 2);
}

TEST_F(ConsoleTest, SerialSendsLineFeedAsCarriageReturnLineFeed) {
  serial_base = com1;
  console_write("a\nb");
  EXPECT_EQ(ports.bytes_to(com1), "a\r\nb");
  // One status read before each byte, at base + 5.
  EXPECT_EQ(ports.reads, std::vector<u16>(4, com1 + 5));
}

TEST_F(ConsoleTest, SerialPartIsCompleteBeforeTheScreenPart) {
  serial_base = com1;
  screen_on();
  cursor_at(0, 0);
  console_write("a\nb");
  std::vector<port_write> expected = {{com1, 'a', false}, {com1, '\r', false}, {com1, '\n', false}, {com1, 'b', false}};
  // The whole text goes to the serial port before the cursor is programmed, once, at its final
  // cell 5.
  for (const auto& w : cursor_programming(0x3D4, 1 * columns + 1)) expected.push_back(w);
  EXPECT_EQ(ports.writes, expected);
  EXPECT_EQ(row_text(1), "b...");
}

TEST_F(ConsoleTest, SerialWaitIsBoundedAndTheByteGoesOutAnyway) {
  serial_base = 0x2F8;
  // Every bit but 0x20 is set, the one that reports an empty transmitter.
  ports.read_value = 0xDF;  // transmitter never empty
  serial_put_byte('Z');
  // The wait gives up after 65535 status reads, so a dead port slows the output but cannot hang
  // it.
  EXPECT_EQ(ports.reads.size(), 65535u);
  EXPECT_EQ(ports.bytes_to(0x2F8), "Z");
}

TEST_F(ConsoleTest, ScreenOnlyWritesCharacterBytes) {
  screen_on();
  cursor_at(1, 1);
  console_write("ab");
  EXPECT_EQ(row_text(0), "....");
  EXPECT_EQ(row_text(1), ".ab.");
  // Cell 5 still has its own attribute 0x10 + 5, so the write left the colour byte alone.
  EXPECT_EQ(attribute(1, 1), 0x15);
  EXPECT_EQ(params.screen_info.cursor_col, 3);
  EXPECT_EQ(params.screen_info.cursor_row, 1);
  EXPECT_EQ(ports.writes, cursor_programming(0x3D4, 1 * columns + 3));
}

TEST_F(ConsoleTest, CursorAfterWrapAndScroll) {
  struct {
    const char* text;
    u8 col, row;
    std::vector<std::string> screen;
    u8 end_col, end_row;
  } cases[] = {
      {"abcd", 0, 0, {"abcd", "....", "...."}, 0, 1},          // full row wraps to the next
      {"abcd", 0, 2, {"....", "abcd", "    "}, 0, 2},          // full last row scrolls
      {"\n", 2, 2, {"....", "....", "    "}, 0, 2},            // line feed on the last row scrolls
      {"x\ny", 3, 0, {"...x", "....", "y..."}, 1, 2},          // wrap, then a line feed
      {"\r\t", 0, 0, {"\r\t..", "....", "...."}, 2, 0},        // other control bytes are characters
      {"", 2, 1, {"....", "....", "...."}, 2, 1},              // empty text still programs the cursor
      {"abcdefghijklm", 0, 0, {"efgh", "ijkl", "m   "}, 1, 2},  // several scrolls
  };
  for (const auto& c : cases) {
    // Each case needs a fresh screen, since the one before left its text in the cells. Only the
    // port log must be cleared separately.
    SetUp();
    ports.writes.clear();
    screen_on();
    cursor_at(c.col, c.row);
    console_write(c.text);
    std::vector<std::string> screen = {row_text(0), row_text(1), row_text(2)};
    EXPECT_EQ(screen, c.screen) << c.text;
    EXPECT_EQ(params.screen_info.cursor_col, c.end_col) << c.text;
    EXPECT_EQ(params.screen_info.cursor_row, c.end_row) << c.text;
    EXPECT_EQ(ports.writes, cursor_programming(0x3D4, c.end_row * columns + c.end_col)) << c.text;
  }
}

TEST_F(ConsoleTest, ScrollKeepsEveryAttributeInPlace) {
  screen_on();
  std::vector<u8> before = cells;
  text_scroll();
  for (u32 row = 0; row < rows; ++row) {
    for (u32 col = 0; col < columns; ++col) {
      u32 cell = (row * columns + col) * 2;
      // Attributes move up together with their characters: row 0 takes 0x14 to 0x17 from row 1.
      // The last row has nothing below it and keeps its own 0x18 to 0x1B, while its characters
      // become spaces.
      EXPECT_EQ(cells[cell + 1], row + 1 < rows ? before[cell + columns * 2 + 1] : before[cell + 1]);
    }
  }
  EXPECT_EQ(row_text(2), "    ");
}

TEST_F(ConsoleTest, CursorOutsideTheScreenStaysOnIt) {
  screen_on();
  // Both coordinates are pulled back to the last cell, row 2, column 3. The z written there fills
  // the row, so the screen scrolls and z ends up in row 1.
  cursor_at(200, 200);
  console_write("z");
  EXPECT_EQ(row_text(1), "...z");
  EXPECT_EQ(row_text(2), "    ");
  EXPECT_EQ(params.screen_info.cursor_col, 0);
  EXPECT_EQ(params.screen_info.cursor_row, 2);
  // Only the column is out of range here: q lands in column 3 of row 0 and the cursor wraps to row
  // 1 without a scroll.
  cursor_at(9, 0);
  console_write("q");
  EXPECT_EQ(row_text(0), "...q");
  EXPECT_EQ(params.screen_info.cursor_row, 1);
}

TEST_F(ConsoleTest, MonochromeIndexPort) {
  screen_on(0x3B4);
  console_write("m");
  // The data port follows the index port, 0x3B5 here. The cursor starts at cell 0 because the
  // block is zeroed.
  EXPECT_EQ(ports.writes, cursor_programming(0x3B4, 1));
}

TEST_F(ConsoleTest, HexIsEightLowerCaseDigits) {
  serial_base = com1;
  const std::pair<u32, const char*> cases[] = {{0, "00000000"}, {0xDEADBEEF, "deadbeef"}, {0x1A, "0000001a"}};
  for (const auto& [value, text] : cases) {
    ports.writes.clear();
    console_write_hex(value);
    EXPECT_EQ(ports.bytes_to(com1), text);
  }
}

TEST_F(ConsoleTest, FatalErrorFramesTheTextOnBothOutputsAndNeverReturns) {
  serial_base = com1;
  screen_on();
  cursor_at(0, 0);
  // The halt surfaces as a thrown halted, which lets the test look at the output afterwards.
  EXPECT_THROW(fatal_error("X"), halted);
  EXPECT_EQ(ports.bytes_to(com1), "\r\n\r\nX\r\n\r\n -- System halted");
  // On a 4x3 screen the suffix scrolls through: its last three pieces stay.
  EXPECT_EQ(row_text(0), "em h");
  EXPECT_EQ(row_text(1), "alte");
  EXPECT_EQ(row_text(2), "d   ");
}

TEST_F(ConsoleTest, OverflowDetectedHalts) {
  serial_base = com1;
  EXPECT_THROW(overflow_detected(), halted);
  EXPECT_EQ(ports.bytes_to(com1), "\r\n\r\ndetected buffer overflow\r\n\r\n -- System halted");
}

TEST_F(ConsoleTest, SilentHaltWithEverythingOff) {
  // With no output to report on, the error must still halt instead of returning to its caller.
  EXPECT_THROW(fatal_error("quiet"), halted);
  EXPECT_TRUE(ports.writes.empty());
  EXPECT_TRUE(ports.reads.empty());
}

}  // namespace
}  // namespace boot
