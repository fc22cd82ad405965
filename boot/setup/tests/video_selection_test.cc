/*
 * Checks how a requested video mode number becomes a mode set, run against a model of the BIOS and
 * the VGA registers. The choose helper puts the number in the boot header and runs
 * choose_video_mode; the tests then compare the recorded number, the logged BIOS calls, the
 * printed text, the screen memory and the globals the setup code leaves behind. Those globals and
 * the model are shared by all rows of a table, so a row starts with SetUp and changes the model
 * only after it. Typed input is queued before the call that reads it, since nothing can be typed
 * while that call runs.
 */
#include <boot/setup/heap.h>
#include <boot/setup/video.h>

#include "video_fixture.h"

namespace boot::testing {
namespace {

class VideoSelectionTest : public VideoTest {
 protected:
  void choose(u16 request) {
    setup_boot_params.protocol_header.video_mode = request;
    choose_video_mode();
  }

  // The selection code writes its result back into the field that held the request, so a prompt
  // answered with nothing reads here as 0x0F04 although 0xFFFD went in.
  u16 chosen() const { return setup_boot_params.protocol_header.video_mode; }

  bool requested(u16 ax) const {
    std::vector<u16> all = video_calls();
    return std::find(all.begin(), all.end(), ax) != all.end();
  }

  size_t count_of(const std::string& needle) const {
    std::string all = text();
    size_t n = 0;
    // The search resumes one character after each hit and not after the whole needle, so
    // overlapping hits count too: "aa" is found twice in "aaa".
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
    return n;
  }
};

constexpr const char* prompt = "Press <ENTER> to see video modes available, <SPACE> to continue, or wait 30 sec\n";

// What a request set, told by the rows the VGA card forced (0: no VGA set).
TEST_F(VideoSelectionTest, HeaderRequests) {
  struct {
    const char* what;
    u16 request;
    u8 bios_mode;
    std::vector<u8> modes_set;
    s32 rows;
    u16 ax;  // a call the set must make (0: none)
  } cases[] = {
      {"normal text", 0xFFFF, 3, {3}, 25, 0},
      {"normal text on a mono screen", 0xFFFF, 7, {7}, 25, 0},
      {"extended text", 0xFFFE, 3, {3}, 50, 0x1112},
      {"the current mode", 0x0F04, 3, {}, 0, 0},
      {"a listed mode", 0x0F03, 3, {3}, 28, 0x1111},
      {"the third visible entry", 0x0002, 3, {3, 3}, 43, 0x1201},
      {"the first 80x60 entry", 0x3C50, 3, {3}, 60, 0x1112},
      {"a BIOS mode without a list entry", 0x0112, 3, {0x12}, 0, 0},
  };
  for (const auto& c : cases) {
    // The framework runs SetUp once for the whole test, so each row calls it again; otherwise the
    // BIOS calls and forced rows of one row would leak into the next.
    SetUp();
    model.mode = c.bios_mode;
    choose(c.request);
    EXPECT_EQ(chosen(), c.request) << c.what << ": recorded as requested";
    EXPECT_EQ(modes_set(), c.modes_set) << c.what;
    EXPECT_EQ(forced_rows, c.rows) << c.what;
    // Zero marks a row with no call to look for, so a real AX of 0 could not be expressed in this
    // table.
    if (c.ax != 0) {
      EXPECT_TRUE(requested(c.ax)) << c.what;
    }
    EXPECT_EQ(text(), "") << c.what;
    // vbe_read_edid fills the block before it looks at the VBE version, so the fill byte shows
    // that it ran even though this model offers no VBE.
    EXPECT_EQ(setup_boot_params.edid_info.bytes[0], 0x13) << c.what << ": EDID read without VBE";
  }
}

TEST_F(VideoSelectionTest, CurrentModeReprogramsAndRestoresNothingButRecordsTheTextState) {
  model.cursor_col = 5;
  model.cursor_row = 7;
  fill_screen(80, 25);
  // A copy taken before the call, because colour_screen itself is the memory the code under test
  // could change.
  std::vector<u8> before = colour_screen;
  choose(0x0F04);
  EXPECT_TRUE(modes_set().empty());
  EXPECT_TRUE(vga.writes.empty());
  EXPECT_TRUE(calls_to(0x10, 0x02).empty()) << "no cursor placed";
  EXPECT_EQ(colour_screen, before);
  EXPECT_EQ(calls_to(0x10, 0x0F).size(), 2u) << "text state recorded before and after";
  EXPECT_EQ(setup_boot_params.screen_info.cursor_col, 5);
  EXPECT_EQ(setup_boot_params.screen_info.text_rows, 25);
}

// A small number is a position among entries with a size. The VGA entries take 0 to 6 and mode
// 0x101 has size 0 by 0, so position 7 is 0x102. It is a graphics mode, and vbe_card_set adds
// 0x4000 to it, giving 0x4102.
TEST_F(VideoSelectionTest, PositionsCountOnlyVisibleEntries) {
  struct {
    u16 request;
    u16 vbe_mode;
  } cases[] = {
      {0x0007, 0x4102},  // after the seven VGA entries, past the hidden one
      {0x0008, 0x0103},
      {0x0301, 0x0101},  // a hidden entry is still found by its number
      {0x2B84, 0x0103},  // 43 rows of 132 columns
      {0x0312, 0x4112},  // unlisted, from the VESA range
  };
  for (const auto& c : cases) {
    SetUp();
    model.vbe = true;
    model.mode_numbers = {0x101, 0x102, 0x103};
    model.modes[0x101] = vbe_text_mode(0, 0);
    model.modes[0x102] = linear_mode(640, 480, 8, 4);
    model.modes[0x103] = vbe_text_mode(132, 43);
    // Left out of mode_numbers on purpose: the probe cannot list it, so 0x0312 reaches it only by
    // its number, 0x312 - 0x200 = 0x112, set as 0x4112.
    model.modes[0x112] = linear_mode(640, 480, 32);
    choose(c.request);
    EXPECT_EQ(model.vbe_mode_set, c.vbe_mode) << std::hex << c.request;
    EXPECT_EQ(chosen(), c.request);
  }
}

// Listed graphics sizes give size numbers above 16 bits, which no request
// names: 0x0400 is not 1024x768 cut short.
TEST_F(VideoSelectionTest, SizeNumbersAreWholeNumbers) {
  struct {
    u16 request;
    std::optional<u16> vbe_mode;
  } cases[] = {
      {0x0400, std::nullopt},  // 768 * 256 + 1024 cut to 16 bits
      {0x0500, std::nullopt},  // 1024 * 256 + 1280
      {0x2B84, 0x0103},        // 43 rows of 132 columns
  };
  for (const auto& c : cases) {
    SetUp();
    model.vbe = true;
    model.mode_numbers = {0x105, 0x107, 0x103};
    model.modes[0x105] = linear_mode(1024, 768, 8, 4);
    model.modes[0x107] = linear_mode(1280, 1024, 8, 4);
    model.modes[0x103] = vbe_text_mode(132, 43);
    choose(c.request);
    EXPECT_EQ(model.vbe_mode_set, c.vbe_mode) << std::hex << c.request;
    if (!c.vbe_mode) {
      char undefined[64];
      std::snprintf(undefined, sizeof undefined, "Undefined video mode number: %x\n", c.request);
      // The prompt follows the message because a number that matches nothing falls back to asking.
      // No key is queued, so the prompt then runs out and the call returns.
      EXPECT_EQ(text(), undefined + std::string(prompt)) << std::hex << c.request;
    }
  }
}

TEST_F(VideoSelectionTest, WithoutHeapOnlyListsAreLost) {
  // Putting the heap end at the end of the setup image leaves no free byte, so vbe_card_probe
  // stops before its first entry and the screen copy gets no room.
  setup_heap_end = setup_model.memory_end;  // a loader without the heap flag
  model.vbe = true;
  model.mode_numbers = {0x112};
  model.modes[0x112] = linear_mode(640, 480, 32);
  choose(0x0312);
  EXPECT_EQ(video_cards[1].mode_count, 0);
  EXPECT_EQ(model.vbe_mode_set, 0x4112) << "the VESA range needs no list";
  EXPECT_EQ(saved_screen.copy, 0);

  // The second half needs its own reset, which also restores the heap end, so the end is lowered
  // again.
  SetUp();
  setup_heap_end = setup_model.memory_end;
  fill_screen(80, 25);
  choose(0x0114);
  EXPECT_EQ(modes_set(), std::vector<u8>{0x14}) << "nor does the BIOS range";
  // Setting the mode wipes the modelled screen, so a zero cell means that nothing was written
  // back.
  EXPECT_EQ(screen_cell(80, 0, 0), 0) << "no copy to restore";
  EXPECT_TRUE(calls_to(0x10, 0x02).empty());
}

// The last scan line is rows * character height - 1, a 10-bit value: the low 8 bits go to register
// 0x12, bit 8 to bit 1 and bit 9 to bit 6 of register 0x07. For 60 rows of 16 lines it is 959 =
// 0x3BF, so the low byte is 0xBF and both overflow bits are set.
TEST_F(VideoSelectionTest, BitFifteenRecomputesTheVerticalDisplayEnd) {
  struct {
    const char* what;
    u16 request;
    text_geometry mode3;
    u16 char_height;
    u8 end_low;
    u8 overflow;
  } cases[] = {
      {"80x50 forced, 8 lines a character: 399", 0x8F01, {80, 25}, 8, 0x8F, 0x1F},
      {"BIOS rows, 30 of 16 lines: 479", 0x8103, {80, 30}, 16, 0xDF, 0x1F},
      {"BIOS rows, 60 of 16 lines: 959", 0x8103, {80, 60}, 16, 0xBF, 0x5F},
      {"BIOS rows, 16 of 16 lines: 255", 0x8103, {80, 16}, 16, 0xFF, 0x1D},
  };
  for (const auto& c : cases) {
    SetUp();
    model.geometry[3] = c.mode3;
    set_geometry(80, 25, c.char_height);
    // Bit 7 of register 0x11 write-protects registers 0 to 7. It starts set, so the code must
    // clear it (0x8E to 0x0E) before register 0x07 can take the new overflow bits.
    vga.registers[{0x3D4, 0x11}] = 0x8E;
    // Both bits in question start set, so clearing is tested as well as setting: 255 lines need
    // neither, and 0x5F becomes 0x1D with the other bits kept.
    vga.registers[{0x3D4, 0x07}] = 0x5F;
    choose(c.request);
    auto writes = vga.indexed_writes(0x3D4);
    // Comparing the whole list fixes the order too, with the unlocking write to 0x11 first.
    EXPECT_EQ(writes, (std::vector<std::pair<u8, u8>>{{0x11, 0x0E}, {0x12, c.end_low}, {0x07, c.overflow}})) << c.what;
    EXPECT_EQ(chosen(), c.request);
  }
  SetUp();
  choose(0x0F01);
  EXPECT_TRUE(vga.indexed_writes(0x3D4).empty()) << "only with bit 15";
}

// The wait counts changes of the seconds and not reads. The first read only supplies the value to
// compare with, so 30 changes take 31 reads when every read shows a new second.
TEST_F(VideoSelectionTest, PromptKeepsTheCurrentModeOnTimeoutSpaceOrKeyWithoutCharacter) {
  struct {
    const char* what;
    std::string keys;
    u32 clock_reads;  // 0: not looked at
    u32 bells;
  } cases[] = {
      {"30 changes of the seconds", "", 31, 0},
      {"space", " ", 0, 0},
      {"a key without a character code", std::string(1, '\0'), 0, 0},
      {"other keys ring the bell first", "xq ", 0, 2},
  };
  for (const auto& c : cases) {
    SetUp();
    type(c.keys);
    choose(0xFFFD);
    EXPECT_EQ(chosen(), 0x0F04) << c.what;
    EXPECT_TRUE(modes_set().empty()) << c.what;
    EXPECT_EQ(text(), prompt + std::string(c.bells, '\a')) << c.what;
    if (c.clock_reads) {
      EXPECT_EQ(calls_to(0x1A, 0x02).size(), c.clock_reads) << c.what;
    }
  }
}

TEST_F(VideoSelectionTest, PromptWaitsForSecondsThatChange) {
  model.clock_runs = false;
  u32 reads = 0;
  bios.service = [this, &reads](u8 vector, bios_regs& regs) {
    if (vector == 0x1A && regs.eax.h == 0x02) {
      ++reads;
      regs.edx.h = static_cast<u8>(reads / 3);  // a new second every third read
      return;
    }
    serve(vector, regs);
  };
  choose(0xFFFD);
  EXPECT_EQ(chosen(), 0x0F04);
  // The seconds are reads / 3: the first read gives 0 and the value changes at reads 3, 6, 9 and
  // so on. The 30th change comes at read 90.
  EXPECT_EQ(reads, 90u);
}

TEST_F(VideoSelectionTest, PromptDropsKeysTypedBeforeIt) {
  model.clock_reads_since_key = 1;  // the first key is waiting already
  // The q is already waiting when the prompt starts and must be thrown away; the space typed after
  // it ends the wait.
  type("q ");
  choose(0xFFFD);
  EXPECT_EQ(text(), prompt) << "no bell for the old key";
  EXPECT_EQ(chosen(), 0x0F04);
}

// One character is a menu key and so a position; two or more are read as a hexadecimal number.
// That is why "2" picks the third entry, while "1950" is 0x19 = 25 rows of 0x50 = 80 columns.
TEST_F(VideoSelectionTest, TypedNumbers) {
  struct {
    const char* what;
    std::string line;
    u16 chosen;
    s32 rows;
    std::string echo;
  } cases[] = {
      {"a menu key selects its position", "2", 0x0002, 43, "2"},
      {"a shown number", "F00", 0x0F00, 25, "F00"},
      {"lower case", "f03", 0x0F03, 28, "f03"},
      {"a size", "1950", 0x1950, 25, "1950"},
      {"the last VGA key", "6", 0x0006, 60, "6"},
      {"backspace", "7\b3", 0x0003, 28, "7\b \b3"},
      {"backspace on an empty line", "\b\b", 0x0F04, 0, ""},
      {"other keys are ignored", "-3!.", 0x0003, 28, "3"},
      {"an empty line", "", 0x0F04, 0, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    // The first return answers the prompt and opens the menu; the last one ends the typed line.
    type("\r" + c.line + "\r");
    choose(0xFFFD);
    EXPECT_EQ(chosen(), c.chosen) << c.what;
    EXPECT_EQ(forced_rows, c.rows) << c.what;
    std::string all = text();
    std::string entry = "Enter a video mode or \"scan\" to scan for additional modes: ";
    size_t at = all.find(entry);
    ASSERT_NE(at, std::string::npos) << c.what;
    // Compares everything up to the end of the output, so it also proves that no second menu or
    // error message followed.
    EXPECT_EQ(all.substr(at + entry.size()), c.echo + "\n") << c.what;
  }
}

TEST_F(VideoSelectionTest, UndefinedNumbersPrintAndAskAgain) {
  // The number 0x1234 matches no entry, so the prompt comes back and the second batch of keys,
  // queued behind the first, answers it.
  type("\r12345\r");  // 0x1234: a fifth character is ignored
  type("\r0f07\r");
  choose(0xFFFD);
  EXPECT_EQ(chosen(), 0x0F07);
  EXPECT_EQ(forced_rows, 60);
  EXPECT_EQ(count_of("modes: 1234\n"), 1u);
  EXPECT_EQ(count_of("12345"), 0u);
  EXPECT_EQ(count_of("Undefined video mode number: 1234\n"), 1u);
  EXPECT_EQ(count_of(prompt), 2u);

  SetUp();
  choose(0x0180);  // beyond the BIOS range and below the VESA range
  EXPECT_EQ(text(), std::string("Undefined video mode number: 180\n") + prompt);
  EXPECT_EQ(chosen(), 0x0F04) << "the loader's bad request times out to the current mode";
}

TEST_F(VideoSelectionTest, ScanListsBiosModesAndShowsTheMenuAgain) {
  // The last word shows that a line needs only to begin like the command: "scb7" scans as well.
  for (std::string word : {"scan", "SCAN", "sCaN", "scb7"}) {
    SetUp();
    model.takes = {3, 0x14, 0x22};
    model.geometry[0x14] = {132, 25};
    model.geometry[0x22] = {100, 37};
    fill_screen(80, 25);
    std::vector<u8> before(colour_screen.begin(), colour_screen.begin() + 80 * 25 * 2);
    // Return opens the menu, each word scans and shows it again, and the last return on an empty
    // line keeps the current mode. That makes three menus, with the BIOS entries in the last two.
    type("\r" + word + "\r" + word + "\r\r");
    choose(0xFFFD);
    EXPECT_EQ(chosen(), 0x0F04) << word;
    EXPECT_EQ(count_of("Mode: Resolution:  Type: \n"), 3u) << word;
    EXPECT_EQ(count_of("7 114  132x25      BIOS  \n"), 2u) << word;
    EXPECT_EQ(count_of("8 122  100x37      BIOS  \n"), 2u) << word;
    std::vector<u8> sets = modes_set();
    // A second scan must reuse the list from the first one; probing again would set the mode a
    // second time and could list it twice.
    EXPECT_EQ(std::count(sets.begin(), sets.end(), 0x14), 1) << word << ": probed once";
    // Mode 3 is accepted by the model as well but is not listed, so two entries remain.
    EXPECT_EQ(entries_of(video_cards[2]).size(), 2u);
    std::vector<u8> after(colour_screen.begin(), colour_screen.begin() + 80 * 25 * 2);
    EXPECT_EQ(after, before) << word << ": the probe's mode changes are undone on the screen too";
  }
}

TEST_F(VideoSelectionTest, MenuLayout) {
  model.vbe = true;
  model.mode_numbers = {0x101, 0x102};
  model.modes[0x101] = linear_mode(640, 480, 8, 4);
  model.modes[0x102] = vbe_text_mode(132, 0);  // not shown
  type("\r\r");
  // Eight entries are shown and stay in a single column. The hidden text mode takes no key, and
  // the final newline is the echo of the empty line.
  choose(0xFFFD);
  std::string expected = std::string(prompt) +
                         "Mode: Resolution:  Type: \n"
                         "0 F00   80x25      VGA   \n"
                         "1 F01   80x50      VGA   \n"
                         "2 F02   80x43      VGA   \n"
                         "3 F03   80x28      VGA   \n"
                         "4 F05   80x30      VGA   \n"
                         "5 F06   80x34      VGA   \n"
                         "6 F07   80x60      VGA   \n"
                         "7 301  640x480x8   VESA  \n"
                         "Enter a video mode or \"scan\" to scan for additional modes: \n";
  EXPECT_EQ(text(), expected);
}

// Every key of the menu sets the mode of the number shown beside it, also
// past entries the menu leaves out for a missing size.
TEST_F(VideoSelectionTest, MenuKeySetsTheModeShownBesideIt) {
  // Modes 0x101 and 0x103 each lack one dimension and sit between visible ones. A key that counted
  // them would land on the wrong mode.
  auto with_vbe_modes = [this] {
    model.vbe = true;
    model.mode_numbers = {0x101, 0x102, 0x103, 0x104, 0x105};
    model.modes[0x101] = vbe_text_mode(132, 0);
    model.modes[0x102] = linear_mode(640, 480, 8, 4);
    model.modes[0x103] = vbe_text_mode(0, 43);
    model.modes[0x104] = vbe_text_mode(132, 43);
    model.modes[0x105] = linear_mode(800, 600, 8, 4);
  };
  // What a choice did, apart from the recorded number: a key records its position and a number
  // records itself, so chosen() would differ even when both set the same mode.
  struct outcome {
    std::optional<u16> vbe_mode;
    s32 rows;
    std::vector<u8> modes;
    bool operator==(const outcome&) const = default;
  };
  auto typed_outcome = [&](const std::string& line) {
    SetUp();
    with_vbe_modes();
    type("\r" + line + "\r");
    choose(0xFFFD);
    return outcome{model.vbe_mode_set, forced_rows, modes_set()};
  };

  SetUp();
  with_vbe_modes();
  type("\r\r");
  choose(0xFFFD);
  std::string all = text();
  std::vector<std::pair<std::string, std::string>> shown;  // key, number
  size_t at = all.find("Type: \n");
  ASSERT_NE(at, std::string::npos);
  // Starts 7 characters on, the length of "Type: " and its newline, and walks line by line until
  // the entry prompt. In a row the key is the first character and the number runs from the third
  // up to the next space.
  for (at += 7; all.compare(at, 5, "Enter") != 0; at = all.find('\n', at) + 1) {
    size_t number_end = all.find(' ', at + 2);
    shown.push_back({all.substr(at, 1), all.substr(at + 2, number_end - at - 2)});
  }
  ASSERT_EQ(shown.size(), 10u) << all;
  EXPECT_EQ(shown[7].second, "302");
  EXPECT_EQ(shown[8].second, "304");
  EXPECT_EQ(shown[9].second, "305");
  // Each pair is played through twice from a fresh state, once by its key and once by its number.
  for (const auto& [key, number] : shown) {
    EXPECT_EQ(typed_outcome(key), typed_outcome(number)) << "key " << key << " beside " << number;
  }
}

// The menu over a BIOS list of a test's making: count entries, every
// invisible one after the visible ones.
std::vector<video_mode_entry> bios_list(u32 visible, u32 invisible) {
  std::vector<video_mode_entry> list;
  // The rows start at 1 so that no visible entry has a zero size, which would hide it.
  for (u32 i = 0; i < visible; ++i) list.push_back({static_cast<u16>(0x120 + i), 80, static_cast<u16>(i + 1), 0});
  for (u32 i = 0; i < invisible; ++i) list.push_back({0x1FF, 80, 0, 0});
  return list;
}

// The menu goes to three columns at 20 listed entries, and hidden ones count: 7 + 12 + 1 = 20
// gives three although 19 are shown, while 7 + 11 + 1 = 19 stays at one.
TEST_F(VideoSelectionTest, MenuColumnsAndKeys) {
  struct {
    u32 visible;
    u32 invisible;
    u32 columns;
  } cases[] = {{12, 0, 1}, {11, 1, 1}, {12, 1, 3}, {13, 0, 3}, {29, 0, 3}, {40, 0, 3}};
  for (const auto& c : cases) {
    SetUp();
    std::vector<video_mode_entry> list = bios_list(c.visible, c.invisible);
    // Marks both probe classes as done, so the menu does not probe the cards and replace the lists
    // prepared here.
    probed_classes[0] = probed_classes[1] = 1;
    video_cards[0].mode_count = vga_card_probe();  // seven VGA entries first
    // The card only points into the vector, so the list must live until the menu has been printed
    // and answered.
    video_cards[2].mode_list = list.data();
    video_cards[2].mode_count = static_cast<s32>(list.size());
    type("\r");
    video_mode_menu();

    std::string all = text();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(all.substr(at, end - at));
    }
    u32 shown = 7 + c.visible;
    // Rounded up, so a partly filled row counts: 47 entries in three columns need 16 rows, the
    // last one holding 47 - 45 = 2.
    u32 rows = (shown + c.columns - 1) / c.columns;
    // One header, the rows, and the entry prompt, which is ended by the echoed return.
    ASSERT_EQ(lines.size(), 1 + rows + 1) << c.visible << "+" << c.invisible;
    std::string header;
    for (u32 i = 0; i < c.columns; ++i) header += "Mode: Resolution:  Type: ";
    EXPECT_EQ(lines[0], header);
    const size_t entry_width = std::string("0 F00   80x25      VGA   ").size();
    EXPECT_EQ(lines[rows].size(), entry_width * (shown - (rows - 1) * c.columns)) << "incomplete last row";

    std::string keys;
    for (u32 r = 1; r <= rows; ++r) {
      for (size_t at = 0; at < lines[r].size(); at += entry_width) keys.push_back(lines[r][at]);
    }
    std::string expected_keys = "0123456789abcdefghijklmnopqrstuvwxyz";
    expected_keys.resize(std::min<size_t>(shown, 36));
    // Only 36 keys exist, 0 to 9 and a to z. With 47 entries shown, the last 11 have a blank in
    // place of the key and can be chosen by number only.
    expected_keys += std::string(shown - expected_keys.size(), ' ');
    EXPECT_EQ(keys, expected_keys) << c.visible;
  }
}

// With no id to show, the menu falls back to the size number, 25 * 256 + 80 = 0x1950.
TEST_F(VideoSelectionTest, MenuShowsSizeNumberForAnEntryWithoutId) {
  std::vector<video_mode_entry> list = {{0, 80, 25, 0}};
  probed_classes[0] = probed_classes[1] = 1;
  video_cards[2].mode_list = list.data();
  video_cards[2].mode_count = 1;
  type("\r");
  video_mode_menu();
  EXPECT_EQ(count_of("0 1950   80x25      BIOS  \n"), 1u);
}

// The copy needs the screen plus 256 spare cells, (2000 + 256) * 2 = 4512 bytes; with one byte
// less it is not made. Only the 4000 bytes of the screen are then taken from the heap.
TEST_F(VideoSelectionTest, ScreenCopyNeedsRoomForTheScreenAndSpare) {
  struct {
    s32 free;
    bool copied;
  } cases[] = {{(80 * 25 + 256) * 2, true}, {(80 * 25 + 256) * 2 - 1, false}, {0, false}, {-100, false}};
  for (const auto& c : cases) {
    SetUp();
    setup_heap_next = 0x9000;  // given up by the heap reset
    // Added as signed numbers, so that -100 puts the heap end below its start; that has to count
    // as no room and not as a huge unsigned size.
    setup_heap_end = static_cast<u32>(static_cast<s32>(setup_model.memory_end) + c.free);
    fill_screen(80, 25);
    std::vector<u8> before(colour_screen.begin(), colour_screen.begin() + 80 * 25 * 2);
    choose(0xFFFF);
    std::vector<u8> after(colour_screen.begin(), colour_screen.begin() + 80 * 25 * 2);
    EXPECT_EQ(saved_screen.copy, c.copied ? setup_model.memory_end : 0) << c.free;
    EXPECT_EQ(after == before, c.copied) << c.free;
    EXPECT_EQ(calls_to(0x10, 0x02).size(), c.copied ? 1u : 0u) << c.free << ": cursor placed only on restore";
    if (c.copied) {
      EXPECT_EQ(setup_heap_next, setup_model.memory_end + 80 * 25 * 2u);
    }
  }
}

// Cells inside both the old and the new size keep their place, and the rest are blanked. The
// cursor is limited to the last column and row: (100, 40) on an 80x25 screen becomes (79, 24).
TEST_F(VideoSelectionTest, RestoredScreenKeepsTheTopLeftCornerAndTheCursorInside) {
  struct {
    const char* what;
    text_geometry before;
    u16 request;
    text_geometry after;
    std::pair<u8, u8> cursor;  // column, row before
    std::pair<u8, u8> placed;
  } cases[] = {
      {"taller", {80, 25}, 0x0F01, {80, 50}, {10, 20}, {10, 20}},
      {"wider and taller", {80, 25}, 0x0114, {132, 43}, {79, 24}, {79, 24}},
      {"smaller", {132, 43}, 0xFFFF, {80, 25}, {100, 40}, {79, 24}},
      {"narrower, as tall", {132, 25}, 0xFFFF, {80, 25}, {131, 3}, {79, 3}},
  };
  for (const auto& c : cases) {
    SetUp();
    // The new size goes to both BIOS modes the rows can set, 3 and 0x14, so one table serves
    // either request.
    model.geometry[0x14] = c.after;
    model.geometry[3] = c.after;
    set_geometry(c.before.cols, c.before.rows, 16);
    model.cursor_col = c.cursor.first;
    model.cursor_row = c.cursor.second;
    fill_screen(c.before.cols, c.before.rows);
    std::vector<u8> old = colour_screen;
    choose(c.request);

    ASSERT_EQ(setup_boot_params.screen_info.text_cols, c.after.cols) << c.what;
    ASSERT_EQ(setup_boot_params.screen_info.text_rows, c.after.rows) << c.what;
    for (u32 r = 0; r < c.after.rows; ++r) {
      for (u32 col = 0; col < c.after.cols; ++col) {
        // A blank cell: a space (0x20) in the low byte and attribute 0x07, light grey on black, in
        // the high byte.
        u16 want = 0x0720;
        if (r < c.before.rows && col < c.before.cols) {
          // The old cell is found with the old column count, while screen_cell uses the new one;
          // mixing them up would shear the picture whenever the width changes.
          const u8* cell = old.data() + (r * c.before.cols + col) * 2;
          want = static_cast<u16>(cell[0] | (cell[1] << 8));
        }
        ASSERT_EQ(screen_cell(c.after.cols, r, col), want) << c.what << " row " << r << " column " << col;
      }
    }
    auto placed = calls_to(0x10, 0x02);
    ASSERT_EQ(placed.size(), 1u) << c.what;
    EXPECT_EQ(placed[0].regs.edx.l, c.placed.first) << c.what;
    EXPECT_EQ(placed[0].regs.edx.h, c.placed.second) << c.what;
    EXPECT_EQ(placed[0].regs.ebx.h, 0);
    EXPECT_EQ(setup_boot_params.screen_info.cursor_col, c.placed.first) << c.what << ": read back";
  }
}

TEST_F(VideoSelectionTest, GraphicsModeLeavesTextStateAndScreenAlone) {
  model.vbe = true;
  model.mode_numbers = {0x118};
  model.modes[0x118] = linear_mode(1024, 768, 32);
  fill_screen(80, 25);
  choose(0x0318);
  // vbe_card_set returns from its graphics branch without asking for a screen restore, which is
  // what the checks below rely on.
  EXPECT_EQ(graphic_mode, 1);
  EXPECT_EQ(setup_boot_params.screen_info.display_type, 0x23);
  EXPECT_EQ(calls_to(0x10, 0x03).size(), 1u) << "text state recorded once, before";
  EXPECT_TRUE(calls_to(0x10, 0x02).empty());
  EXPECT_EQ(screen_cell(80, 3, 4), 0x0444) << "the screen copy is not written back";
}

// A cursor is hidden when bit 5 of the start byte is set or the start line lies beyond the end
// line. Only the low 5 bits are lines: 0x46E7 is 6 to 7 and visible, 0x06E5 is 6 to 5 and hidden.
// The flag is added and not cleared, as the last row shows.
TEST_F(VideoSelectionTest, CursorVisibility) {
  struct {
    u16 shape;  // CH start, CL end
    u8 flags_before;
    u8 flags;
  } cases[] = {{0x0607, 0, 0}, {0x2607, 0, 1}, {0x0706, 0, 1}, {0x0707, 0, 0},
               {0x46E7, 0, 0}, {0x8607, 0, 0}, {0x06E5, 0, 1}, {0x0E0F, 0, 0},
               {0x0F0E, 0, 1}, {0x0607, 1, 1}};
  for (const auto& c : cases) {
    SetUp();
    model.cursor_shape = c.shape;
    setup_boot_params.screen_info.video_flags = c.flags_before;
    store_cursor_position();
    EXPECT_EQ(setup_boot_params.screen_info.video_flags, c.flags) << std::hex << c.shape;
  }
}

// A forced size wins over the one in the BIOS data. Bit 7 of the mode is dropped before the screen
// segment is chosen, so 0x87 counts as mode 7, the monochrome one at 0xB000.
TEST_F(VideoSelectionTest, TextModeState) {
  struct {
    const char* what;
    u8 bios_mode;
    s32 adapter;
    s32 cols;  // forced
    s32 rows;
    u16 segment;
    u8 text_cols;
    u8 text_rows;
    u8 mode_now;
  } cases[] = {
      {"colour, BIOS data", 0x03, 2, 0, 0, 0xB800, 132, 43, 3},
      {"mono with bit 7", 0x87, 2, 0, 0, 0xB000, 132, 43, 7},
      {"forced size", 0x03, 1, 90, 60, 0xB800, 90, 60, 3},
      {"CGA has 25 rows", 0x03, 0, 0, 0, 0xB800, 132, 25, 3},
  };
  for (const auto& c : cases) {
    SetUp();
    model.mode = c.bios_mode;
    video_adapter = c.adapter;
    forced_cols = c.cols;
    forced_rows = c.rows;
    set_geometry(132, 43, 14);
    save_text_mode();
    const screen_info& s = setup_boot_params.screen_info;
    EXPECT_EQ(video_segment, c.segment) << c.what;
    EXPECT_EQ(s.video_mode_now, c.mode_now) << c.what;
    EXPECT_EQ(s.text_cols, c.text_cols) << c.what;
    EXPECT_EQ(s.text_rows, c.text_rows) << c.what;
    EXPECT_EQ(s.font_height, 14) << c.what;
  }
}

TEST_F(VideoSelectionTest, ProbeClassesRunOnce) {
  model.adapter = 2;
  probe_video_cards(0);
  probe_video_cards(0);
  EXPECT_EQ(calls_to(0x10, 0x1A).size(), 1u);
  EXPECT_TRUE(modes_set().empty()) << "the BIOS card is unsafe to probe";
  probe_video_cards(1);
  // The number of tries is compared with itself after a second run, so the test does not depend on
  // how many modes the probe tries.
  size_t tried = modes_set().size();
  EXPECT_GT(tried, 0u);
  probe_video_cards(1);
  EXPECT_EQ(modes_set().size(), tried);
}

}  // namespace
}  // namespace boot::testing
