#include "base/Error.h"

#include <gtest/gtest.h>

namespace {

using vork::Error;
using vork::Result;

Result<int> half(int n) {
  if (n % 2 != 0) return vork::fail(Error::usage("odd: " + std::to_string(n)));
  return n / 2;
}

Result<int> quarter(int n) { return half(TRY(half(n))); }

Result<> quarterIsEven(int n) {
  if (TRY(quarter(n)) % 2 != 0) return vork::fail(Error::failure("not even", std::to_string(n)));
  return {};
}

// TRY hands the first error up unchanged and stops there; a value goes on.
TEST(Error, TryPassesTheFirstErrorUp) {
  EXPECT_EQ(quarter(12), 3);
  // 6 halves to 3 and the second halving fails, so the error names 3 and not the 6 passed in.
  EXPECT_EQ(quarter(6).error().what, "odd: 3");
  EXPECT_EQ(quarter(6).error().kind, vork::ErrorKind::usage);
  EXPECT_TRUE(quarterIsEven(16));
  // 12 quarters to 3, which is odd, so the helper makes its own error; the message joins text and
  // detail with a colon.
  EXPECT_EQ(quarterIsEven(12).error().message(), "not even: 12");
  EXPECT_EQ(quarterIsEven(7).error().what, "odd: 7");
}

// What a program prints and the status it ends with: usage 2, anything else 1.
TEST(Error, ReportIsOneLineAndTheKindsStatus) {
  const struct {
    Error error;
    const char* line;
    int status;
  } cases[] = {
      {Error::usage("unknown command 'x'"), "P: unknown command 'x'\n", 2},
      {Error::failure("cannot write /a/b", "No space left on device"),
       "P: cannot write /a/b: No space left on device\n", 1},
      {Error::system("cannot open /a", ENOENT), "P: cannot open /a: No such file or directory\n", 1},
      // A bad argument quoted in the message cannot break the line or reach the terminal.
      {Error::usage("not a moment: 'a\nb\x1b[2J'"), "P: not a moment: 'a\\nb\\x1b[2J'\n", 2},
      // Nor can a C1 control, and a byte that is no UTF-8 is named, not passed on.
      {Error::usage("not a moment: '\302\2332J\xff'"), "P: not a moment: '\\u009b2J\\xff'\n", 2},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const int status = vork::reportError("P", c.error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(status, c.status) << c.line;
  }
}

TEST(ErrorDeathTest, FatalNamesTheBrokenInvariant) {
  // The statement runs in a child process, and the text is matched as a regular expression against
  // its stderr.
  EXPECT_DEATH(vork::fatal("a card with no families"), "internal error: a card with no families");
}

}  // namespace
