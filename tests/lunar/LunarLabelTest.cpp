/*
 * Drives the label lookup end to end: a moment becomes a Shanghai day, the month cache in a
 * preferences suite is consulted, and on a miss the month's document is fetched from a site on
 * 127.0.0.1. The fixture gives each test its own home folder and site. Tests judge a call by the
 * label returned, the requests the site counted, and the month and document left in the cache.
 * Many failures give the same empty text, so the counts and the cache are what tell them apart.
 * Two tests let threads and whole processes race on one cache.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "LunarSite.h"
#include "RefusedPort.h"
#include "ScratchHome.h"
#include "Subprocess.h"
#include "preferences/Preferences.h"
#include "time/MomentText.h"
#include "widget/LunarDocument.h"
#include "widget/LunarSource.h"
#include "widget/MonthCache.h"

namespace {

using namespace std::chrono_literals;
using ShiftData::LunarSource;
using vork::cal::Moment;
using vork::prefs::Preferences;
using vork::testing::Answer;
using vork::testing::labelOf;
using vork::testing::monthDocument;

// Also the name of the suite's folder under the data home, which is why some tests can block the
// suite by putting a file at that path.
constexpr const char* kSuite = "group.vork.mirtal.widget";

// Throwing on a text that does not parse makes a mistyped constant fail its test with the text in
// the message, before an empty result is dereferenced.
Moment at(const char* iso) {
  const auto m = vork::cal::parseMoment(iso);
  if (!m) throw std::invalid_argument(iso);
  return *m;
}

Answer ok(std::string body) { return Answer{.status = 200, .body = std::move(body)}; }

// A valid document of exactly `bytes` bytes that names 2022-03-07 "x": padded with a member of its own.
std::string documentOfSize(std::size_t bytes) {
  // The head is 31 bytes and the tail 2, so a document of 262,144 bytes needs 262,111 letters of
  // padding. A size below 33 would wrap the unsigned subtraction to a huge count.
  const std::string head = R"({"2022-03-07":{"l":"x"},"pad":")";
  const std::string tail = "\"}";
  return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
}

class LunarLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.applyToThisProcess();
    vork::testing::bypassProxies();
  }
  vork::testing::ScratchHome home_;
  // GoogleTest builds a new fixture for each test, so request counts start at zero and no cached
  // month carries over from another test.
  vork::testing::LunarSite site_;

  LunarSource source(const std::string& suite = kSuite) const { return LunarSource{site_.origin(), suite}; }
  std::string label(const char* moment, const std::string& suite = kSuite) const {
    return ShiftData::lunarLabelFrom(at(moment), source(suite));
  }
  // Reads the stored pair directly, without a lookup, so checking the cache causes no request. A
  // suite that cannot be opened throws instead of passing for an empty cache.
  static ShiftData::MonthCache cache(const std::string& suite = kSuite) {
    auto store = Preferences::openSuite(suite);
    if (!store) throw std::runtime_error("cannot open " + suite);
    return ShiftData::readMonthCache(*store);
  }
};

TEST_F(LunarLabelTest, DownloadsEachMonthOnceWhileDownloadsSucceed) {
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  site_.answer("2022-04", ok(monthDocument(2022, 4)));
  EXPECT_EQ(label("2022-03-07T00:00:00+08:00"), labelOf("2022-03-07"));
  EXPECT_EQ(site_.requests("2022-03"), 1);
  const auto written = cache();
  EXPECT_EQ(written.month, "2022-03");
  EXPECT_EQ(written.document, monthDocument(2022, 3)) << "the document is kept as downloaded";

  // Later calls in the month read the cache, even when the site's document has changed.
  site_.answer("2022-03", ok(R"({"2022-03-20":{"l":"changed"}})"));
  // The new document labels the 20th "changed" and lacks the 31st, so either label would come out
  // wrong if the site were asked again.
  EXPECT_EQ(label("2022-03-20T12:00:00+08:00"), labelOf("2022-03-20"));
  EXPECT_EQ(label("2022-03-31T15:59:59Z"), labelOf("2022-03-31")) << "23:59:59 in Shanghai";
  EXPECT_EQ(site_.requests("2022-03"), 1);

  // Shanghai midnight starts April, and its download.
  EXPECT_EQ(label("2022-03-31T16:00:00Z"), labelOf("2022-04-01"));
  EXPECT_EQ(site_.requests("2022-04"), 1);
  EXPECT_EQ(cache().month, "2022-04");
  EXPECT_EQ(site_.totalRequests(), 2);
}

TEST_F(LunarLabelTest, ShanghaiDayDecidesDayAndMonth) {
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  // 2022-02-28 16:30 UTC is already 2022-03-01 00:30 in Shanghai, whatever the device's zone.
  setenv("TZ", "America/Los_Angeles", 1);
  // Los Angeles is eight hours behind UTC on that date, so the device's own calendar still says
  // 08:30 on 28 February; a month taken from local time would ask for 2022-02.
  EXPECT_EQ(label("2022-02-28T16:30:00Z"), labelOf("2022-03-01"));
  unsetenv("TZ");
  EXPECT_EQ(site_.requests("2022-03"), 1);
  EXPECT_EQ(site_.requests("2022-02"), 0);
}

// Each row makes three calls on a cache that starts empty: two while the answer is bad, one after
// it is mended. The third shows that the failures left nothing behind that blocks a later
// download.
TEST_F(LunarLabelTest, FailedDownloadIsNeverKeptAndIsRetriedAtEveryCall) {
  const std::string doc = monthDocument(2022, 3);
  const struct {
    const char* what;
    Answer answer;
  } cases[] = {
      {"404 error page", {.status = 404, .body = "<html>Not Found</html>", .contentType = "text/html"}},
      {"500 with a JSON object body", {.status = 500, .body = doc}},
      {"redirect answered with no target", {.status = 302, .body = doc}},
      {"login page of a captive network answered with 200",
       {.status = 200, .body = "<html><form>Log in</form></html>", .contentType = "text/html"}},
      {"empty body", ok("")},
      {"204 no content", {.status = 204, .body = ""}},
      {"invalid UTF-8 in a label", ok("{\"2022-03-07\":{\"l\":\"\xE4\xBA\"}}")},
      {"Latin-1 byte outside strings", ok("{\"2022-03-07\":{\"l\":\"x\"}}\xE9")},
      {"top level an array", ok(R"([{"2022-03-07":{"l":"x"}}])")},
      {"top level a string", ok(R"("2022-03-07")")},
      {"truncated document", ok(doc.substr(0, doc.size() / 2))},
      {"trailing comma", ok(R"({"2022-03-07":{"l":"x"},})")},
      {"comment", ok(R"({/* */"2022-03-07":{"l":"x"}})")},
      {"valid document one byte over 256 KiB", ok(documentOfSize(256 * 1024 + 1))},
      // 200 answers that parse but cannot answer the day: a broken deploy, an API's error object.
      {"empty object", ok("{}")},
      {"error object", ok(R"({"error": "month not generated"})")},
      {"the month without the day", ok(monthDocument(2022, 3, "2022-03-07"))},
      {"the day's label a number", ok(R"({"2022-03-07":{"l":5}})")},
      {"the day's label null", ok(R"({"2022-03-07":{"l":null}})")},
      {"the day a string", ok(R"({"2022-03-07":"初五"})")},
      {"the day without its label", ok(R"({"2022-03-07":{"x":"初五"}})")},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string suite = "row" + std::to_string(row++);  // a fresh month cache per row
    site_.answer("2022-03", c.answer);
    // The site's counter runs on across rows: the second row starts at 3, two failures and one
    // success from the first, so only the difference is compared.
    const int before = site_.requests("2022-03");
    EXPECT_EQ(label("2022-03-07T09:00:00+08:00", suite), "") << c.what;
    EXPECT_EQ(label("2022-03-07T10:00:00+08:00", suite), "") << c.what;
    EXPECT_EQ(site_.requests("2022-03") - before, 2) << c.what << ": a failed download is tried again";
    const auto kept = cache(suite);
    // Both halves are checked, since a month stored without its document would stop further
    // downloads, as CachedMonthWithoutItsDocumentMakesNoRequest shows.
    EXPECT_EQ(kept.month, std::nullopt) << c.what;
    EXPECT_EQ(kept.document, std::nullopt) << c.what;
    // Once the site answers properly, the next call gets and keeps the month.
    site_.answer("2022-03", ok(doc));
    EXPECT_EQ(label("2022-03-07T11:00:00+08:00", suite), labelOf("2022-03-07")) << c.what;
    EXPECT_EQ(cache(suite).month, "2022-03") << c.what;
  }
}

// The limit is inclusive: 262,144 bytes are kept here, while the failed-download table refuses
// 262,145.
TEST_F(LunarLabelTest, DocumentOfUpTo256KiBIsKept) {
  site_.answer("2022-03", ok(documentOfSize(256 * 1024)));
  EXPECT_EQ(label("2022-03-07T09:00:00+08:00"), "x");
  EXPECT_EQ(cache().month, "2022-03");
}

TEST_F(LunarLabelTest, DocumentIsKeptByTheFirstDayItAnswers) {
  // A document lacking today is tried again at every call of the day; the next day, which it
  // holds, keeps it for the rest of the month.
  site_.answer("2022-03", ok(monthDocument(2022, 3, "2022-03-07")));
  EXPECT_EQ(label("2022-03-07T09:00:00+08:00"), "");
  EXPECT_EQ(label("2022-03-07T10:00:00+08:00"), "");
  EXPECT_EQ(cache().month, std::nullopt);
  EXPECT_EQ(label("2022-03-08T10:00:00+08:00"), labelOf("2022-03-08"));
  EXPECT_EQ(label("2022-03-07T11:00:00+08:00"), "") << "the kept document still lacks the 7th";
  // Two requests come from the first calls on the 7th and one from the 8th; the last call finds
  // March in the cache and adds none.
  EXPECT_EQ(site_.requests("2022-03"), 3) << "kept from the 8th on, not fetched again";
  EXPECT_EQ(cache().month, "2022-03");
}

// The returned text cannot tell an empty label from a missing one, as both are "". The request
// count can: a missing label would have made the second call ask again, giving 2 instead of 1.
TEST_F(LunarLabelTest, EmptyLabelAnswersTheDay) {
  site_.answer("2022-03", ok(R"({"2022-03-07":{"l":""}})"));
  EXPECT_EQ(label("2022-03-07T09:00:00+08:00"), "");
  EXPECT_EQ(label("2022-03-07T10:00:00+08:00"), "");
  EXPECT_EQ(site_.requests("2022-03"), 1) << "the site said the day has no label";
  EXPECT_EQ(cache().month, "2022-03");
}

TEST_F(LunarLabelTest, RefusedConnectionGivesTheEmptyTextAndWritesNothing) {
  const vork::testing::RefusedPort refused;
  const LunarSource nobody{refused.origin(), kSuite};
  EXPECT_EQ(ShiftData::lunarLabelFrom(at("2022-03-07T09:00:00+08:00"), nobody), "");
  const auto kept = cache();
  EXPECT_EQ(kept.month, std::nullopt);
  EXPECT_EQ(kept.document, std::nullopt);
}

TEST_F(LunarLabelTest, AddressThatIsNotAURLIsAFailedDownload) {
  for (const char* base : {"", "not a url", "ftp://127.0.0.1:21", "file://"}) {
    EXPECT_EQ(ShiftData::lunarLabelFrom(at("2022-03-07T09:00:00+08:00"), LunarSource{base, kSuite}), "") << base;
  }
  EXPECT_EQ(cache().month, std::nullopt);
}

// The lookup's label is lunarLabelFrom's; beside it, whether a download was made and how it went.
TEST_F(LunarLabelTest, LookUpSaysWhyADownloadFailed) {
  const vork::testing::RefusedPort refused;
  const std::string doc = monthDocument(2022, 3);
  const std::string address = site_.origin() + "/assets/v2/data/lunar/2022-03.json";
  const struct {
    const char* what;
    std::string origin;  // the source's site
    Answer answer;
    std::vector<std::string> says;  // what the reason names
  } cases[] = {
      {"an error page", site_.origin(), {.status = 404, .body = "<html></html>"}, {address, "HTTP 404"}},
      {"a server error with a month", site_.origin(), {.status = 500, .body = doc}, {"HTTP 500"}},
      {"a login page", site_.origin(), ok("<html><form></form></html>"), {address, "not a month document"}},
      {"the month without the day",
       site_.origin(),
       ok(monthDocument(2022, 3, "2022-03-07")),
       {"the month document has no label for 2022-03-07"}},
      {"a body past 256 KiB", site_.origin(), ok(documentOfSize(256 * 1024 + 1)), {"larger than 256 KiB"}},
      {"nobody listens", refused.origin(), ok(doc), {"cannot download " + refused.origin(), "curl error 7: "}},
      {"no site", "", ok(doc), {"the lunar month 2022-03", "no site is set"}},
      {"not a URL", "ftp://127.0.0.1:21", ok(doc), {"'ftp://127.0.0.1:21/assets/v2/data/lunar/2022-03.json' is not"}},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string suite = "row" + std::to_string(row++);
    // The three rows with another origin never reach site_, so the month set there goes unused and
    // their outcome comes from the address alone.
    site_.answer("2022-03", c.answer);
    // The download member has three states: no value when the cache held the month, a success, or
    // an error with its message. The fresh suite rules out the first.
    const auto lookup = ShiftData::lookUpLunarLabel(at("2022-03-07T09:00:00+08:00"), LunarSource{c.origin, suite});
    EXPECT_EQ(lookup.label, "") << c.what;
    // ASSERT stops the test before error() is read from a lookup that has none; EXPECT would go on
    // to it.
    ASSERT_TRUE(lookup.download.has_value()) << c.what << ": the month was not in the cache";
    ASSERT_FALSE(*lookup.download) << c.what;
    const std::string reason = lookup.download->error().message();
    for (const std::string& part : c.says) EXPECT_NE(reason.find(part), std::string::npos) << c.what << ": " << reason;
  }
}

TEST_F(LunarLabelTest, LookUpSaysWhetherItDownloaded) {
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  const auto first = ShiftData::lookUpLunarLabel(at("2022-03-07T09:00:00+08:00"), source());
  EXPECT_EQ(first.label, labelOf("2022-03-07"));
  ASSERT_TRUE(first.download.has_value());
  // The streamed message is evaluated only when the expectation fails, so error() is not touched
  // on a success.
  EXPECT_TRUE(*first.download) << first.download->error().message();
  const auto cached = ShiftData::lookUpLunarLabel(at("2022-03-08T09:00:00+08:00"), source());
  EXPECT_EQ(cached.label, labelOf("2022-03-08"));
  EXPECT_FALSE(cached.download.has_value()) << "the cache held the month";
}

// A month that cannot be kept is still answered, and the download says it was not kept.
TEST_F(LunarLabelTest, LookUpSaysWhenTheMonthCouldNotBeKept) {
  // Files where the suite's folder and the process's own store's folder belong: no store at all.
  std::ofstream(home_.dataHome() / kSuite) << "not a folder";
  // Both stores have to be blocked: with the suite alone blocked, the lookup falls back to this
  // one and the month is kept. The temporary stream closes at the end of its statement, so the
  // file is in place before the lookup.
  std::ofstream(home_.dataHome() / "VORKWidget") << "not a folder";
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  const auto lookup = ShiftData::lookUpLunarLabel(at("2022-03-07T09:00:00+08:00"), source());
  EXPECT_EQ(lookup.label, labelOf("2022-03-07"));
  ASSERT_TRUE(lookup.download.has_value());
  // A label and an error come back together here, so a caller must not read a failed download as a
  // day without a label.
  ASSERT_FALSE(*lookup.download);
  EXPECT_TRUE(lookup.download->error().message().starts_with("cannot keep the lunar month 2022-03: "))
      << lookup.download->error().message();
}

TEST_F(LunarLabelTest, NewMonthWhileTheSiteIsDownSearchesTheOldDocument) {
  // The February document happens to carry the first of March too; sites may add days.
  const std::string february = R"({"2022-02-28":{"l":"正月廿八"},"2022-03-01":{"l":"正月廿九"}})";
  site_.answer("2022-02", ok(february));
  EXPECT_EQ(label("2022-02-28T12:00:00+08:00"), "正月廿八");
  site_.answer("2022-03", {.status = 503, .body = "down", .contentType = "text/plain"});
  // The month key decides whether to download, and the old document is the fallback when that
  // fails. Writing nothing on failure is what keeps February available for this.
  EXPECT_EQ(label("2022-03-01T12:00:00+08:00"), "正月廿九") << "February's document is searched";
  EXPECT_EQ(label("2022-03-02T12:00:00+08:00"), "") << "a day it lacks is the empty text";
  EXPECT_EQ(site_.requests("2022-03"), 2) << "each call tries March again";
  const auto kept = cache();
  EXPECT_EQ(kept.month, "2022-02");
  EXPECT_EQ(kept.document, february);
}

TEST_F(LunarLabelTest, CachedMonthWithoutItsDocumentMakesNoRequest) {
  // Stores the month key alone. It matches the day's month, so the lookup takes the cache as
  // current and finds no document to search. The site holds a good one, so a request would show in
  // both the label and the count.
  ASSERT_TRUE(Preferences::openSuite(kSuite)->setObjectForKey("2022-03", "lunar_ym"));
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  EXPECT_EQ(label("2022-03-07T09:00:00+08:00"), "");
  EXPECT_EQ(site_.totalRequests(), 0);
}

TEST_F(LunarLabelTest, StalledDownloadEndsWithTheEmptyText) {
  // The one slow case: headers, then silence; the 10-second timeout interval ends the call.
  site_.answer("2022-03", {.status = 200, .stall = true});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(label("2022-03-07T09:00:00+08:00"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 40s) << "the call must not hang";
  EXPECT_EQ(cache().month, std::nullopt);
}

TEST_F(LunarLabelTest, FallsBackToTheProcessStoreWhenTheSuiteCannotBeOpened) {
  std::ofstream(home_.dataHome() / kSuite) << "a file where the suite's folder belongs";
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  EXPECT_EQ(label("2022-03-07T09:00:00+08:00"), labelOf("2022-03-07"));
  EXPECT_EQ(label("2022-03-08T09:00:00+08:00"), labelOf("2022-03-08"));
  EXPECT_EQ(site_.requests("2022-03"), 1) << "the fallback store keeps the month";
  EXPECT_EQ(cache("VORKWidget").month, "2022-03");
}

TEST_F(LunarLabelTest, ManyThreadsInANewMonthAgree) {
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  constexpr int kThreads = 8;
  std::vector<std::future<std::string>> labels;
  for (int i = 0; i < kThreads; ++i) {
    // The launch policy gives each call a thread of its own; the default one could defer them all
    // to get(), to run one after another.
    labels.push_back(std::async(std::launch::async, [this] { return label("2022-03-07T09:00:00+08:00"); }));
  }
  for (auto& l : labels) EXPECT_EQ(l.get(), labelOf("2022-03-07"));
  // From 1 to 8 requests are right: a thread that looks before another has written finds no month
  // and downloads too. What is required is agreement on the label and one whole pair at the end.
  EXPECT_GE(site_.requests("2022-03"), 1);
  EXPECT_LE(site_.requests("2022-03"), kThreads);
  const auto kept = cache();
  EXPECT_EQ(kept.month, "2022-03");
  EXPECT_EQ(kept.document, monthDocument(2022, 3));
}

TEST_F(LunarLabelTest, ManyProcessesKeepAConsistentPair) {
  // Processes in two different months race to write the cache: whichever wins, the month key and
  // the document must belong together.
  site_.answer("2022-03", ok(monthDocument(2022, 3)));
  site_.answer("2022-04", ok(monthDocument(2022, 4)));
  const struct {
    const char* moment;
    std::string expected;
  } cases[] = {
      {"2022-03-07T09:00:00+08:00", labelOf("2022-03-07")},  // March
      {"2022-04-05T09:00:00+08:00", labelOf("2022-04-05")},  // April
      {"2022-03-31T23:59:00+08:00", labelOf("2022-03-31")},  // March's last minute
      {"2022-04-01T00:00:00+08:00", labelOf("2022-04-01")},  // April's first
      {"2022-03-15T09:00:00+08:00", labelOf("2022-03-15")},  // March again
      {"2022-04-30T09:00:00+08:00", labelOf("2022-04-30")},  // April again
  };
  std::vector<std::future<vork::testing::ProcessResult>> runs;
  for (const auto& c : cases) {
    // Each task refers to its row in cases, which is declared before runs and so outlives it; a
    // future from std::async waits for its task when destroyed.
    runs.push_back(std::async(std::launch::async, [&] {
      return vork::testing::runProcess({LUNAR_PROBE, site_.origin(), kSuite, c.moment}, {.timeLimit = 60s});
    }));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto result = runs[i].get();
    EXPECT_EQ(result.exitCode, 0) << cases[i].moment << ": " << result.err;
    EXPECT_EQ(result.out, cases[i].expected + "\n") << cases[i].moment;
  }
  const auto kept = cache();
  // Either month may win, so the survivor picks the document to compare with. ASSERT ends the test
  // on an empty cache, before the month is dereferenced below.
  ASSERT_TRUE(kept.month == "2022-03" || kept.month == "2022-04") << kept.month.value_or("<none>");
  EXPECT_EQ(kept.document, *kept.month == "2022-03" ? monthDocument(2022, 3) : monthDocument(2022, 4));
}

}  // namespace
