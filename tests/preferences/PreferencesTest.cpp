#include "preferences/Preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchHome.h"
#include "Subprocess.h"

namespace {

using vork::prefs::Entry;
using vork::prefs::Preferences;
namespace fs = std::filesystem;

constexpr const char* kSuite = "group.vork.mirtal.widget";

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { home_.applyToThisProcess(); }
  vork::testing::ScratchHome home_;
  fs::path suiteFile(const std::string& suite) const { return home_.dataHome() / suite / "preferences.sqlite"; }
};

TEST_F(PreferencesTest, StoresTextUnderKeysVerbatim) {
  auto store = Preferences::openSuite(kSuite);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->stringForKey("lunar_ym"), std::nullopt) << "a key never written is absent";
  const struct {
    std::string key;
    std::string value;
  } cases[] = {
      {"lunar_ym", "2022-03"},                               // plain
      {"lunar_json", R"({"2022-03-07":{"l":"二月初五"}})"},  // UTF-8 JSON text
      {"empty", ""},                                         // the empty text is a value, not absence
      {"it's", "'); DROP TABLE preferences; --"},            // SQL in keys and values stays text
      {"nul", std::string("a\0b", 3)},                       // embedded NUL bytes survive
      {"spaces", "  padded  "},                              // nothing is trimmed
  };
  for (const auto& c : cases) ASSERT_TRUE(store->setObjectForKey(c.value, c.key)) << c.key;
  auto reopened = Preferences::openSuite(kSuite);  // a new handle sees what the old one wrote
  ASSERT_TRUE(reopened);
  for (const auto& c : cases) EXPECT_EQ(reopened->stringForKey(c.key), c.value) << c.key;
  ASSERT_TRUE(reopened->setObjectForKey("2022-04", "lunar_ym"));
  EXPECT_EQ(store->stringForKey("lunar_ym"), "2022-04") << "a write replaces the value";
}

TEST_F(PreferencesTest, KeepsOneWalFilePerSuiteUnderTheDataFolder) {
  ASSERT_TRUE(Preferences::openSuite(kSuite));
  ASSERT_TRUE(Preferences::openSuite("other"));
  ASSERT_TRUE(Preferences::standard());
  for (const char* suite : {kSuite, "other", "VORKWidget"}) {
    const fs::path file = suiteFile(suite);
    ASSERT_TRUE(fs::exists(file)) << file;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal") << suite;
    sqlite3_finalize(stmt);
  }
  // Suites do not see each other's keys.
  auto one = Preferences::openSuite(kSuite);
  auto other = Preferences::openSuite("other");
  ASSERT_TRUE(one->setObjectForKey("x", "k"));
  EXPECT_EQ(other->stringForKey("k"), std::nullopt);
}

TEST_F(PreferencesTest, FollowsTheXdgDataFolderRules) {
  const fs::path home = home_.path();
  const std::string absolute = (home / "xdg").string();
  const struct {
    const char* xdgDataHome;  // nullptr: unset
    fs::path expectedFolder;
  } cases[] = {
      {nullptr, home / ".local/share"},          // unset: the default under HOME
      {"", home / ".local/share"},               // empty counts as unset
      {"relative/path", home / ".local/share"},  // relative is ignored
      {absolute.c_str(), home / "xdg"},          // absolute is used
  };
  for (const auto& c : cases) {
    if (c.xdgDataHome == nullptr) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
    }
    fs::remove_all(c.expectedFolder);
    ASSERT_TRUE(Preferences::openSuite(kSuite)) << (c.xdgDataHome ? c.xdgDataHome : "(unset)");
    EXPECT_TRUE(fs::exists(c.expectedFolder / kSuite / "preferences.sqlite")) << c.expectedFolder;
  }
}

TEST_F(PreferencesTest, RefusesSuitesItCannotOpenSafely) {
  // Something that is not a folder where the suite's folder should be, and a folder where its
  // file should be, and a file that is not a database.
  std::ofstream(home_.dataHome() / "blocked") << "not a folder";
  fs::create_directories(home_.dataHome() / "dirfile" / "preferences.sqlite");
  fs::create_directories(home_.dataHome() / "garbage");
  std::ofstream(home_.dataHome() / "garbage" / "preferences.sqlite") << std::string(4096, 'g');
  const struct {
    std::string suite;
  } cases[] = {
      {""},                      // no name
      {"."},                     // the data folder itself
      {".."},                    // its parent
      {"../escape"},             // a path that leaves the data folder
      {"a/b"},                   // a nested path
      {"/tmp/abs"},              // an absolute path
      {std::string("a\0b", 3)},  // a NUL would cut the name short
      {"blocked"},               // its folder cannot be created
      {"dirfile"},               // its file cannot be opened
      {"garbage"},               // its file is not a database
  };
  for (const auto& c : cases) EXPECT_FALSE(Preferences::openSuite(c.suite)) << "suite '" << c.suite << "'";
  EXPECT_FALSE(fs::exists(home_.path() / "escape"));
  EXPECT_FALSE(fs::exists("/tmp/abs/preferences.sqlite"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(Preferences::openSuite(kSuite)) << "no data folder at all";
}

TEST_F(PreferencesTest, WritesSeveralKeysInOneTransactionInOrder) {
  auto store = Preferences::openSuite(kSuite);
  ASSERT_TRUE(store);
  const Entry pair[] = {{"lunar_ym", "2022-03"}, {"lunar_json", "{}"}};
  ASSERT_TRUE(store->setObjectsForKeys(pair));
  const std::string_view keys[] = {"lunar_ym", "lunar_json", "absent"};
  const auto values = store->stringsForKeys(keys);
  ASSERT_TRUE(values) << values.error().message();
  ASSERT_EQ(values->size(), 3u);
  EXPECT_EQ((*values)[0], "2022-03");
  EXPECT_EQ((*values)[1], "{}");
  EXPECT_EQ((*values)[2], std::nullopt);
}

// When SQLite refuses a read or a write, its reason reaches the message, with the file's name.
TEST_F(PreferencesTest, SQLitesReasonReachesTheMessage) {
  enum class Access { read, write };
  const struct {
    const char* suite;
    const char* change;  // what another program does to the file once the store is open
    Access access;
    const char* reason;  // SQLite's words
  } cases[] = {
      // A trigger that refuses every write.
      {"frozen", "CREATE TRIGGER refuse BEFORE INSERT ON preferences BEGIN SELECT RAISE(ABORT, 'frozen'); END",
       Access::write, "cannot write the preferences in %: frozen"},
      // The table gone.
      {"dropped", "DROP TABLE preferences", Access::read,
       "cannot read the preferences in %: no such table: preferences"},
  };
  for (const auto& c : cases) {
    auto store = Preferences::openSuite(c.suite);
    ASSERT_TRUE(store) << c.suite;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(suiteFile(c.suite).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(raw, sqlite3_close_v2);
    ASSERT_EQ(sqlite3_exec(other.get(), c.change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other.get());
    const auto outcome = [&]() -> vork::Result<> {
      if (c.access == Access::write) return store->setObjectForKey("2022-03", "lunar_ym");
      TRY(store->stringForKey("lunar_ym"));
      return {};
    }();
    ASSERT_FALSE(outcome) << c.suite;
    std::string expected = c.reason;
    expected.replace(expected.find('%'), 1, suiteFile(c.suite).string());
    EXPECT_EQ(outcome.error().message(), expected) << c.suite;
  }
}

TEST_F(PreferencesTest, ManyThreadsWriteWithoutLosingAWrite) {
  constexpr int kThreads = 8;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kWrites; ++i) {
        auto store = Preferences::openSuite(kSuite);  // a handle per call, as the widget does
        if (!store || !store->setObjectForKey(std::to_string(i), "key" + std::to_string(t))) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto store = Preferences::openSuite(kSuite);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(store->stringForKey("key" + std::to_string(t)), std::to_string(kWrites - 1));
}

TEST_F(PreferencesTest, AValueWrittenByOneProcessIsReadByAnother) {
  const auto set = vork::testing::runProcess({PREFS_PROBE, "set", kSuite, "lunar_ym", "2022-03"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const auto get = vork::testing::runProcess({PREFS_PROBE, "get", kSuite, "lunar_ym"});
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "2022-03");
  // And this process sees it too, and the other way round.
  auto store = Preferences::openSuite(kSuite);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->stringForKey("lunar_ym"), "2022-03");
  ASSERT_TRUE(store->setObjectForKey("甲班", "crew"));
  EXPECT_EQ(vork::testing::runProcess({PREFS_PROBE, "get", kSuite, "crew"}).out, "甲班");
}

}  // namespace
