// An answer child as a real process: each way it can fail to answer gives its own reason.
#include "host/days/AnswerChild.h"

#include <gtest/gtest.h>

#include <string>

#include "host/days/AnswerText.h"
#include "time/MomentText.h"

namespace {

using namespace std::chrono_literals;
using vork::host::AnswerChild;

// A child that runs `script` in the shell, its stdout the answer's pipe.
vork::Result<vork::host::DayAnswer> answerOf(const std::string& script, std::chrono::milliseconds limit = 20s) {
  // A child that cannot start and a child that gives no answer both come back as an error in the
  // same Result, so a caller checks one place.
  auto child = AnswerChild::spawn({"/bin/sh", "-c", script}, limit);
  if (!child) return vork::fail(child.error());
  return (*child)->waitFor();
}

TEST(AnswerChild, EachFailureSaysWhy) {
  // The same half answer stands in two rows: a shell that then dies by a signal is reported by
  // that signal, one that exits with 0 by its unreadable text. 70000 bytes is 4464 over the limit
  // of 65536.
  const struct {
    const char* name;
    std::string script;
    // Only the last row is meant to reach its limit; its exec puts sleep in the shell's own
    // process, so no second process is left holding the pipe open.
    std::chrono::milliseconds limit;
    const char* says;
  } cases[] = {
      {"killed", "kill -KILL $$", 20s, "the answer child gave no answer: it was ended by signal 9 (SIGKILL)"},
      {"crashed halfway through", R"(printf '{"date":1'; kill -SEGV $$)", 20s,
       "the answer child gave no answer: it was ended by signal 11 (SIGSEGV)"},
      {"exited with a status", "exit 3", 20s, "the answer child gave no answer: it exited with status 3"},
      {"wrote garbage", "printf garbage", 20s, "cannot read the answer child's answer: it is not JSON"},
      {"wrote half an answer and exited", R"(printf '{"date":1')", 20s,
       "cannot read the answer child's answer: it is not JSON"},
      {"wrote too much", "head -c 70000 /dev/zero", 20s, "the answer child gave no answer: it wrote more than 64 KiB"},
      {"never answered", R"(printf '{"date"'; exec sleep 60)", 300ms,
       "the answer child gave no answer: no answer within 300 ms"},
  };
  for (const auto& c : cases) {
    const auto answer = answerOf(c.script, c.limit);
    ASSERT_FALSE(answer) << c.name;
    // Only the start of the message is compared, so text may follow the reason.
    EXPECT_TRUE(answer.error().message().starts_with(c.says)) << c.name << ": " << answer.error().message();
  }
}

TEST(AnswerChild, AWholeAnswerIsRead) {
  const vork::host::DayAnswer sent{
      .entry = makeShiftEntry(*vork::cal::parseMoment("2026-12-16T09:00:00+08:00"), std::string("冬月初八")),
      .reload = *vork::cal::parseMoment("2026-12-16T09:30:00+08:00"),
      .month = {{"2026-12-16", "冬月初八"}},
      .download = vork::Result<>()};
  const auto answer = answerOf("printf '%s' '" + vork::host::answerTextOf(sent) + "'");
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->entry, sent.entry);
  // The outer optional says whether a download was made, the Result inside it whether that
  // succeeded.
  ASSERT_TRUE(answer->download.has_value());
  EXPECT_TRUE(*answer->download);
}

TEST(AnswerChild, AProgramThatCannotStartSaysWhy) {
  const auto child = AnswerChild::spawn({"/nonexistent/VORKWidgetBar"}, 20s);
  // The failure comes from spawn itself, before there is a child to wait for.
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message(), "cannot start /nonexistent/VORKWidgetBar: No such file or directory");
}

}  // namespace
