// The answer's text as the parent reads it: only whole counts of milliseconds are moments.
#include <gtest/gtest.h>

#include <string>

#include "host/days/AnswerText.h"

namespace {

std::string answerWithDate(const std::string& date) {
  return R"({"date":)" + date +
         R"(,"week":"周五","solar":"12-18","lunar":"十月廿九","shift":"甲班","reload":1766073600000,"month":{}})";
}

TEST(AnswerText, ReadsOnlyWholeMillisecondsAsMoments) {
  const struct {
    const char* date;
    bool read;
  } cases[] = {
      {"1766073600000", true},          // as the child writes it
      {"-62167219200000", true},        // year 0
      {"9223372036854775807", true},    // the largest int64
      {"9223372036854775808", false},   // one more: no moment
      {"18446744073709551615", false},  // would have read as -1
      {"1e300", false},                 // a float cast to int64 is undefined
      {"1.5", false},                   //
      {"\"1766073600000\"", false},     // a string
  };
  for (const auto& c : cases) {
    const auto answer = vork::host::parseAnswer(answerWithDate(c.date));
    EXPECT_EQ(answer.has_value(), c.read) << c.date;
  }
}

}  // namespace
