/*
 * Checks the boot string and memory routines against tables of inputs with exact expected results,
 * including return pointers. GuardedPage turns a read past the given bytes into a fault, which is
 * how the strnlen test detects overreading. The copy tests share shifted(), which moves 16 bytes
 * inside a 48-byte array, and window(), which cuts the result out again. The last fixture routes
 * console output to fake ports so that the memcpy overlap report can be compared as text.
 */
#include <boot/console.h>
#include <boot/string.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <numeric>
#include <string>

#include "fake_ports.h"

namespace boot {
namespace {

// One row of a comparison table. The strcmp rows leave n at 0 and do not use it; the strncmp rows
// pass it as the byte limit.
struct compare_case {
  std::string s1, s2;
  size_t n;
  int expected;
};

TEST(StrcmpTest, DifferenceOfTheFirstUnequalUnsignedBytes) {
  // The exact difference is expected, not just its sign. "a" against "ab" compares the terminator
  // with 'b' and gives -98; 0x80 against 'A' gives 128 - 65 = 63, which would be negative with
  // signed bytes.
  const compare_case cases[] = {
      {"a", "ab", 0, -'b'}, {"b", "a", 0, 1},   {"\x80", "A", 0, 0x80 - 'A'},
      {"", "", 0, 0},       {"abc", "abc", 0, 0}, {"\xff", "", 0, 255},
      {"", "\xff", 0, -255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boot::strcmp(c.s1.c_str(), c.s2.c_str()), c.expected) << c.s1 << " / " << c.s2;
  }
}

TEST(StrncmpTest, SignOfTheFirstUnequalByteWithinN) {
  // Here the result is reduced to -1, 0 or 1. "abc" and "abd" differ at index 2, so n = 2 gives 0
  // and n = 3 gives -1. "ab" with n = 10 has to stop at the shared terminator.
  const compare_case cases[] = {
      {"abc", "abd", 2, 0},     {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1},   {"ab", "ab", 10, 0},
      {"\x80", "\x7f", 1, 1},   {"\x7f", "\x80", 1, -1}, {"a", "ab", 5, -1},   {"x", "y", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boot::strncmp(c.s1.c_str(), c.s2.c_str(), c.n), c.expected) << c.s1 << " / " << c.s2 << " n=" << c.n;
  }
  // n = 0 reads neither string.
  EXPECT_EQ(boot::strncmp(nullptr, nullptr, 0), 0);
}

TEST(MemcmpTest, EqualIsZeroAnyDifferenceIsOne) {
  // The last byte is one above low's and one below high's, so a result that carried the order
  // would have two signs; both must be 1.
  const u8 a[] = {1, 2, 3, 0x80};
  const u8 low[] = {1, 2, 3, 0x7f};
  const u8 high[] = {1, 2, 3, 0x81};
  EXPECT_EQ(boot::memcmp(a, a, sizeof a), 0);
  EXPECT_EQ(boot::memcmp(a, low, sizeof a), 1);
  EXPECT_EQ(boot::memcmp(a, high, sizeof a), 1);
  EXPECT_EQ(boot::memcmp(a, low, 3), 0);
}

// A page followed by an inaccessible one: reading past the end faults.
class GuardedPage {
 public:
  GuardedPage() {
    page_ = sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    base_ = static_cast<char*>(p);
    EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
  }
  ~GuardedPage() { munmap(base_, 2 * page_); }
  // Copies the bytes so that they end right at the guard.
  char* place_at_end(const std::string& bytes) {
    // With a 4096-byte page, three bytes start at offset 4093. No terminator is added, and the
    // bytes must fit in one page. An empty string yields the address of the guard itself, where a
    // single read faults.
    char* p = base_ + page_ - bytes.size();
    bytes.copy(p, bytes.size());
    return p;
  }

 private:
  size_t page_;
  char* base_;
};

TEST(StrnlenTest, StopsAtTheTerminatorOrTheLimitWithoutReadingFurther) {
  GuardedPage guard;
  struct {
    std::string bytes;  // ends at the guard page, unterminated unless it says so
    size_t limit;
    size_t expected;
  } cases[] = {
      {std::string(1, '\0'), 1, 0}, {"abc", 0, 0}, {"abc", 3, 3}, {std::string("ab\0", 3), 3, 2}, {"", 0, 0},
  };
  // "abc" with limit 3 faults if a fourth byte is read, and "" with limit 0 faults if even one is.
  for (const auto& c : cases) {
    EXPECT_EQ(boot::strnlen(guard.place_at_end(c.bytes), c.limit), c.expected) << c.bytes;
  }
  const char* abcdef = guard.place_at_end("abc");
  EXPECT_EQ(boot::strnlen(abcdef, 3), 3u);  // "abcdef" cut to its first three readable bytes
  EXPECT_EQ(boot::strlen("abcdef"), 6u);
  EXPECT_EQ(boot::strlen(""), 0u);
}

TEST(StrstrTest, LowestMatchOrNull) {
  const char empty[] = "";
  const char aaab[] = "aaab";
  const char abc[] = "abc";
  EXPECT_EQ(boot::strstr(aaab, ""), aaab);
  EXPECT_EQ(boot::strstr(empty, ""), empty);
  EXPECT_EQ(boot::strstr(empty, "a"), nullptr);
  EXPECT_EQ(boot::strstr(abc, "abcd"), nullptr);
  // The tries at index 0 and 1 fail on their second character, so the search must resume one byte
  // later each time to find the match at 2.
  EXPECT_EQ(boot::strstr(aaab, "ab"), aaab + 2);
  EXPECT_EQ(boot::strstr(abc, "c"), abc + 2);
  EXPECT_EQ(boot::strstr(abc, "abc"), abc);
  EXPECT_EQ(boot::strstr(abc, "bd"), nullptr);
}

TEST(StrchrTest, LowEightBitsTerminatorIncluded) {
  const char abc[] = "abcA";
  EXPECT_EQ(boot::strchr(abc, 0), abc + 4);
  EXPECT_EQ(boot::strchr(abc, 'd'), nullptr);
  // 0x141 cut to eight bits is 0x41, 'A', found at index 3.
  EXPECT_EQ(boot::strchr(abc, 0x141), abc + 3);
  EXPECT_EQ(boot::strchr(abc, 'a'), abc);
  const char high[] = "x\xe9";
  // Where char is signed the stored byte is negative while the argument is 233, so both sides must
  // be compared as eight bits.
  EXPECT_EQ(boot::strchr(high, 0xe9), high + 1);
}

TEST(MemsetTest, LowEightBitsAndNothingBeyond) {
  std::array<u8, 8> buf{};
  // 0x1AB is cut to 0xAB. Five bytes from index 1 cover 1 to 5, leaving 0, 6 and 7 to show a write
  // outside the range.
  EXPECT_EQ(boot::memset(buf.data() + 1, 0x1AB, 5), buf.data() + 1);
  EXPECT_EQ(buf, (std::array<u8, 8>{0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0}));
  EXPECT_EQ(boot::memset(buf.data(), 0x55, 0), buf.data());
  EXPECT_EQ(buf[0], 0);
}

// 16 bytes 0..15 with 16 bytes of margin on each side, shifted by distance.
constexpr int source_at = 16;

// Returns the whole array after the copy. The distance must stay within -16 to 16: the destination
// then starts between index 0 and 32 and its 16 bytes end by 48.
std::array<u8, 48> shifted(int distance, bool use_memcpy) {
  std::array<u8, 48> buf{};
  std::iota(buf.begin() + source_at, buf.begin() + source_at + 16, 0);
  u8* src = buf.data() + source_at;
  u8* dst = src + distance;
  void* result = use_memcpy ? boot::memcpy(dst, src, 16) : boot::memmove(dst, src, 16);
  EXPECT_EQ(result, dst);
  return buf;
}

std::array<u8, 16> window(const std::array<u8, 48>& buf, int start) {
  std::array<u8, 16> out;
  std::copy(buf.begin() + start, buf.begin() + start + 16, out.begin());
  return out;
}

TEST(CopyTest, EveryOverlapGivesTheSourceBytes) {
  std::array<u8, 16> expected;
  std::iota(expected.begin(), expected.end(), 0);
  for (bool use_memcpy : {false, true}) {
    // Distances 1 to 15 break a plain ascending copy, which overwrites source bytes before reading
    // them; the negative ones break a descending copy. memcpy is held to the same result as
    // memmove.
    for (int distance : {-7, -4, -3, -1, 0, 1, 2, 3, 4, 5, 8, 15, 16}) {
      EXPECT_EQ(window(shifted(distance, use_memcpy), source_at + distance), expected)
          << (use_memcpy ? "memcpy" : "memmove") << " by " << distance;
    }
  }
}

TEST(CopyTest, ZeroLengthWritesNothing) {
  u8 src[4] = {1, 2, 3, 4};
  u8 dst[4] = {};
  EXPECT_EQ(boot::memmove(dst, src, 0), dst);
  EXPECT_EQ(boot::memcpy(dst, src, 0), dst);
  EXPECT_EQ(boot::memcpy(src + 1, src, 0), src + 1);
  EXPECT_EQ(dst[0], 0);
}

// The overlap report goes to the console; a serial port shows it.
class MemcpyReportTest : public ::testing::Test {
 protected:
  // The base is a global that outlives the fixture, so TearDown sets it back to 0.
  void SetUp() override { serial_base = 0x3F8; }
  void TearDown() override { serial_base = 0; }
  testing::fake_ports ports;
};

TEST_F(MemcpyReportTest, OnlyADestinationOverlappingAboveIsReportedOnce) {
  const std::string report = "\r\n\r\nAvoiding potentially unsafe overlapping memcpy()!\r\n\r\n";
  struct {
    int distance;
    std::string console;
  } cases[] = {{4, report}, {1, report}, {15, report}, {-4, ""}, {16, ""}, {-16, ""}, {0, ""}};
  // Distances 1, 4 and 15 put the destination start inside the 16 source bytes. 16 starts just
  // behind them and does not overlap; -4 overlaps, but from below, and stays silent.
  for (const auto& c : cases) {
    ports.writes.clear();
    shifted(c.distance, true);
    EXPECT_EQ(ports.bytes_to(0x3F8), c.console) << "distance " << c.distance;
  }
}

}  // namespace
}  // namespace boot
