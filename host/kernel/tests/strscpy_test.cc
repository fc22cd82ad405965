#include <orvik/errno.h>
#include <orvik/types.h>

#include <gtest/gtest.h>

#include <cstring>

// orvik/string.h also declares the C library's routines, which clash with
// <cstring> here; strscpy alone is the host's own.
extern "C" ssize_t strscpy(char* dest, const char* src, size_t count);

namespace {

TEST(Strscpy, CopiesWhatFitsAndAlwaysTerminates) {
  struct copy_case {
    const char* src;
    size_t count;
    ssize_t result;
    const char* copied;
  } cases[] = {
      {"dummy", 32, 5, "dummy"}, {"dummy", 6, 5, "dummy"}, {"dummy", 5, -E2BIG, "dumm"},
      {"dummy", 1, -E2BIG, ""},  {"", 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    char dest[40];
    std::memset(dest, 'x', sizeof dest);
    EXPECT_EQ(strscpy(dest, c.src, c.count), c.result);
    EXPECT_STREQ(dest, c.copied);
    EXPECT_EQ(dest[c.count], 'x') << "nothing written past count";
  }
  char untouched = 'x';
  EXPECT_EQ(strscpy(&untouched, "a", 0), -E2BIG);
  EXPECT_EQ(untouched, 'x');
}

}  // namespace
