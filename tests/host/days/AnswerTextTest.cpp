// The answer's text as the parent reads it: only whole counts of milliseconds are moments, a text
// that is no answer says why, and the download's outcome crosses the pipe as it was.
#include <gtest/gtest.h>

#include <string>

#include "host/days/AnswerText.h"
#include "time/MomentText.h"

namespace {

using vork::host::DayAnswer;
using vork::host::parseAnswer;

const std::string kEntry = R"("week":"周五","solar":"12-18","lunar":"十月廿九","shift":"甲班")";

std::string answerWithDate(const std::string& date) {
  return R"({"date":)" + date + "," + kEntry + R"(,"reload":1766073600000,"month":{},"download":{"outcome":"none"}})";
}

std::string answerWithDownload(const std::string& download) {
  return R"({"date":1766073600000,)" + kEntry + R"(,"reload":1766073600000,"month":{},"download":)" + download + "}";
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
    const auto answer = parseAnswer(answerWithDate(c.date));
    EXPECT_EQ(answer.has_value(), c.read) << c.date;
  }
}

TEST(AnswerText, SaysWhyATextIsNoAnswer) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "it is not JSON"},                                                                 // the child wrote nothing
      {R"({"date":1766073600000,"week")", "it is not JSON"},                                  // cut off
      {"[]", "it is not a JSON object"},                                                      //
      {answerWithDate("1.5"), "its date is not a whole count"},                               //
      {answerWithDownload(R"({"outcome":"maybe"})"), "its download is not one"},              // no such outcome
      {answerWithDownload(R"({"outcome":"failed","what":"x"})"), "its download is not one"},  // no why
      {R"({"date":1,"reload":1,"download":{"outcome":"none"}})", "week"},  // a member missing: nlohmann names it
  };
  for (const auto& c : cases) {
    const auto answer = parseAnswer(c.text);
    ASSERT_FALSE(answer) << c.text;
    EXPECT_TRUE(answer.error().message().starts_with("cannot read the answer child's answer: ")) << c.text;
    EXPECT_NE(answer.error().why.find(c.says), std::string::npos) << c.text << ": " << answer.error().message();
  }
}

TEST(AnswerText, TheDownloadCrossesThePipeAsItWas) {
  const vork::Error failed = vork::Error::failure("cannot download http://127.0.0.1:9/x.json", "HTTP 404");
  const struct {
    const char* name;
    std::optional<vork::Result<>> download;
  } cases[] = {
      {"none made", std::nullopt},
      {"kept", vork::Result<>()},
      {"failed", vork::fail(failed)},
  };
  for (const auto& c : cases) {
    DayAnswer sent{.entry = ShiftEntry{.date = *vork::cal::parseMoment("2026-12-18T09:00:00+08:00"),
                                       .week = "周五",
                                       .solar = "12-18",
                                       .lunar = "十月廿九",
                                       .shift = "甲班"},
                   .reload = *vork::cal::parseMoment("2026-12-18T09:30:00+08:00"),
                   .month = {{"2026-12-18", "十月廿九"}},
                   .download = c.download};
    const auto read = parseAnswer(vork::host::answerTextOf(sent));
    ASSERT_TRUE(read) << c.name << ": " << read.error().message();
    EXPECT_EQ(read->entry, sent.entry) << c.name;
    EXPECT_EQ(read->month, sent.month) << c.name;
    ASSERT_EQ(read->download.has_value(), c.download.has_value()) << c.name;
    if (!c.download) continue;
    ASSERT_EQ(read->download->has_value(), c.download->has_value()) << c.name;
    if (!*c.download) {
      EXPECT_EQ(read->download->error().message(), failed.message()) << c.name;
    }
  }
}

}  // namespace
