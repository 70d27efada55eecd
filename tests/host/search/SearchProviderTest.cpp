// VORKWidgetSearch as GNOME Shell meets it: started by a private session bus when its name is
// first asked for (a service file of the test's pointing at the test host), asked the overview's
// questions, and gone once idle. The test plays the overview.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BusPeer.h"
#include "LoopbackServer.h"
#include "MainLoopWait.h"
#include "NotificationService.h"
#include "PrivateBus.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "base/UniqueFd.h"
#include "time/Civil.h"

namespace {

using namespace std::chrono_literals;
using vork::testing::Peer;
using vork::testing::PrivateBus;
using vork::testing::TestWidget;
using vork::testing::Variant;

constexpr const char* kName = "vork.mirtal.VORKWidget.SearchProvider";
constexpr const char* kPath = "/vork/mirtal/VORKWidget/SearchProvider";
constexpr const char* kInterface = "org.gnome.Shell.SearchProvider2";
// A Tuesday of 甲班, at nine in Shanghai.
constexpr const char* kTuesday = "2027-01-05T09:00:00+08:00";

using Strings = std::vector<std::string>;

GVariant* strings(const Strings& list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& s : list) g_variant_builder_add(&builder, "s", s.c_str());
  return g_variant_builder_end(&builder);
}

Strings stringsIn(GVariant* reply) {
  Strings out;
  if (!reply) return out;
  const Variant array(g_variant_get_child_value(reply, 0));
  GVariantIter iter;
  g_variant_iter_init(&iter, array.get());
  const char* s = nullptr;
  while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  return out;
}

struct Meta {
  std::string id, name, description, icon;
};

// The provider on a bus of its own, started by the bus with `args` after the test host's path.
class SearchProvider : public ::testing::Test {
 protected:
  void start(const TestWidget& widget, const Strings& args = {"--at", kTuesday}) {
    std::string exec = SEARCH_TEST_HOST;
    for (const std::string& a : args) exec += " " + a;
    std::ofstream(services_.path() / (std::string(kName) + ".service"))
        << "[D-BUS Service]\nName=" << kName << "\nExec=" << exec << "\n";
    bus_.emplace(vork::testing::BusActivation{{services_.path()}, widget.environment()});
    shell_.emplace(bus_->address());
  }

  Variant ask(const char* method, GVariant* args) const { return shell_->call(kName, kPath, kInterface, method, args); }

  Strings initial(const Strings& terms) const {
    return stringsIn(ask("GetInitialResultSet", g_variant_new("(@as)", strings(terms))).get());
  }
  Strings subsearch(const Strings& previous, const Strings& terms) const {
    return stringsIn(ask("GetSubsearchResultSet", g_variant_new("(@as@as)", strings(previous), strings(terms))).get());
  }
  std::vector<Meta> metas(const Strings& ids) const {
    const Variant reply = ask("GetResultMetas", g_variant_new("(@as)", strings(ids)));
    std::vector<Meta> out;
    if (!reply) return out;
    const Variant array(g_variant_get_child_value(reply.get(), 0));
    for (gsize i = 0; i < g_variant_n_children(array.get()); ++i) {
      const Variant dict(g_variant_get_child_value(array.get(), i));
      const auto text = [&](const char* key) {
        const char* s = nullptr;
        return g_variant_lookup(dict.get(), key, "&s", &s) ? std::string(s) : std::string("(none)");
      };
      Meta m{text("id"), text("name"), text("description"), "(none)"};
      // The icon as the overview reads it: a serialized GIcon.
      if (const Variant icon(g_variant_lookup_value(dict.get(), "icon", nullptr)); icon) {
        GIcon* gicon = g_icon_deserialize(icon.get());
        if (gicon && G_IS_FILE_ICON(gicon)) m.icon = g_file_peek_path(g_file_icon_get_file(G_FILE_ICON(gicon)));
        if (gicon) g_object_unref(gicon);
      }
      out.push_back(std::move(m));
    }
    return out;
  }

  // The provider's process, as the bus knows it.
  pid_t providerPid() const {
    const Variant reply = shell_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", g_variant_new("(s)", kName));
    guint32 pid = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &pid);
    return static_cast<pid_t>(pid);
  }

  vork::testing::TempDir services_;
  std::optional<PrivateBus> bus_;
  std::optional<Peer> shell_;
};

TEST_F(SearchProvider, FindsTheDaysForEachQuery) {
  const TestWidget widget;
  start(widget);
  const struct {
    Strings terms;
    Strings ids;
  } cases[] = {
      {{"班"}, {"day:2027-01-05", "day:2027-01-06", "day:2027-01-07"}},
      {{"明天"}, {"day:2027-01-06"}},
      {{"甲班"}, {"day:2027-01-05", "day:2027-01-08", "day:2027-01-11"}},
      {{"周三"}, {"day:2027-01-06"}},
      {{"12-17"}, {"day:2027-12-17"}},
      {{"丙", "周六"}, {"day:2027-01-09"}},
      {{"nothing"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(initial(c.terms), c.ids) << c.terms.front();
}

// Each result shows the day's line, how far it is and its crew's icon (the PNG the build drew); an
// id that is not a day of ours gets no meta.
TEST_F(SearchProvider, DescribesEachResult) {
  const TestWidget widget;
  start(widget, {"--at", kTuesday, "--icons", SEARCH_ICONS});
  const auto found = metas({"day:2027-01-05", "day:2027-01-06", "elsewhere:1", "day:2027-01-10"});
  ASSERT_EQ(found.size(), 3u);
  const struct {
    const char* id;
    const char* name;
    const char* description;
    const char* crew;
  } expected[] = {
      {"day:2027-01-05", "周二 1-05 甲班", "今天", "jia"},
      {"day:2027-01-06", "周三 1-06 丙班", "明天", "bing"},
      {"day:2027-01-10", "周日 1-10 乙班", "5天后", "yi"},
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].id, expected[i].id);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].description, expected[i].description);
    const std::string icon = std::string(SEARCH_ICONS) + "/hicolor/48x48/apps/vork-widget-" + expected[i].crew + ".png";
    EXPECT_EQ(found[i].icon, icon);
    // A 48-pixel PNG: its header's width and height.
    std::string png(24, '\0');
    std::ifstream(icon, std::ios::binary).read(png.data(), 24);
    EXPECT_EQ(png.substr(1, 3), "PNG") << icon;
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8)) << icon;
  }
}

// However many results are asked for at once, a call gives the metas of the first hundred days
// only: each reads the month cache.
TEST_F(SearchProvider, GivesAHundredMetasAtMostInOneCall) {
  const TestWidget widget;
  start(widget);
  Strings ids;
  for (std::int64_t day = vork::cal::daysFromCivil({2027, 1, 1}); ids.size() < 150; ++day) {
    const auto date = vork::cal::civilFromDays(day);
    char id[32];
    std::snprintf(id, sizeof id, "day:%04d-%02d-%02d", static_cast<int>(date.year), date.month, date.day);
    ids.emplace_back(id);
  }
  const auto found = metas(ids);
  ASSERT_EQ(found.size(), 100u);
  EXPECT_EQ(found.back().id, ids[99]);
}

// A subsearch keeps only the previous results that the longer terms still find.
TEST_F(SearchProvider, ASubsearchNarrowsThePreviousResults) {
  const TestWidget widget;
  start(widget);
  const Strings shift = initial({"班"});
  EXPECT_EQ(subsearch(shift, {"班", "丙"}), Strings{"day:2027-01-06"});
  EXPECT_EQ(subsearch(shift, {"班次"}), Strings{});
  // A day the longer terms find, but that was not among the previous results, stays out.
  EXPECT_EQ(subsearch({"day:2027-01-05", "day:2027-01-11"}, {"甲班"}), (Strings{"day:2027-01-05", "day:2027-01-11"}));
  EXPECT_EQ(subsearch({"day:2027-01-11", "other"}, {"甲班"}), Strings{"day:2027-01-11"});
}

// A result activated, or the search handed to the app, opens VORK through its desktop entry (here a
// stand-in that writes a line into a FIFO the test waits on).
TEST_F(SearchProvider, ActivatingAResultOrTheSearchOpensVork) {
  const TestWidget widget;
  const std::filesystem::path fifo = widget.home().path() / "opened";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const vork::UniqueFd opened(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(opened);
  // A writer of the test's own keeps the FIFO from reading as ended between the two launches.
  const vork::UniqueFd held(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(held);
  const std::filesystem::path applications = widget.home().dataHome() / "applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications / "vork.mirtal.VORK.desktop")
      << "[Desktop Entry]\nType=Application\nName=VORK\nExec=/bin/sh -c \"echo opened > " << fifo.string() << "\"\n";
  start(widget);

  const auto openedOnce = [&] {
    pollfd ready{opened.get(), POLLIN, 0};
    if (::poll(&ready, 1, 10'000) != 1) return std::string("(nothing)");
    char text[32] = {};
    return std::string(text, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(opened.get(), text, sizeof text))));
  };
  ask("ActivateResult", g_variant_new("(s@asu)", "day:2027-01-06", strings({"明天"}), 0u));
  EXPECT_EQ(openedOnce(), "opened\n");
  ask("LaunchSearch", g_variant_new("(@asu)", strings({"班"}), 0u));
  EXPECT_EQ(openedOnce(), "opened\n");
}

// Where VORK is not installed the call fails with the reason, which the log also has, and the user
// reads in a notification what to do: the overview itself shows nothing of a failed call.
TEST_F(SearchProvider, ActivatingWithoutVorkSaysWhy) {
  const TestWidget widget;
  start(widget);
  vork::testing::NotificationService notifications(bus_->address());
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(shell_->get(), kName, kPath, kInterface, "ActivateResult",
                                                g_variant_new("(s@asu)", "day:2027-01-06", strings({}), 0u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
  ASSERT_EQ(reply, nullptr);
  EXPECT_NE(std::string(raw->message).find("cannot open VORK: no vork.mirtal.VORK.desktop is installed"),
            std::string::npos)
      << raw->message;
  g_error_free(raw);
  ASSERT_TRUE(vork::testing::runMainLoopUntil([&] { return !notifications.received.empty(); }, 10s))
      << "nobody was told";
  EXPECT_EQ(notifications.received.front().first, "无法打开 VORK：没有安装");
  EXPECT_EQ(notifications.received.front().second, "请先安装 VORK，再从搜索结果打开。");
}

// Once nothing has asked for the idle time, the provider gives its name back and ends; the next
// question starts another.
TEST_F(SearchProvider, EndsWhenIdleAndStartsAgainWhenAsked) {
  const TestWidget widget;
  start(widget, {"--at", kTuesday, "--idle", "2"});
  EXPECT_EQ(initial({"今天"}), Strings{"day:2027-01-05"});
  const pid_t first = providerPid();
  ASSERT_GT(first, 0);
  const vork::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, first, 0)));
  ASSERT_TRUE(pidfd) << "the provider ended before it was idle";
  pollfd ended{pidfd.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 10'000), 1) << "the provider still runs";
  EXPECT_EQ(initial({"明天"}), Strings{"day:2027-01-06"});
  EXPECT_NE(providerPid(), first);
}

// The lunar label comes from the widget's month cache alone: a search never downloads, even with
// the site up; once another surface has cached the month, the results show it.
TEST_F(SearchProvider, TakesLunarLabelsFromTheCacheOnly) {
  vork::testing::bypassProxies();
  vork::testing::LoopbackServer site([](httplib::Server& server, vork::testing::LoopbackServer&) {
    server.Get("/assets/v2/data/lunar/2027-01.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"2027-01-05":{"l":"冬月廿八"},"2027-01-06":{"l":"冬月廿九"}})", "application/json");
    });
  });
  const TestWidget widget(site.origin());
  start(widget);
  ASSERT_EQ(metas({"day:2027-01-05"}).at(0).name, "周二 1-05 甲班");
  EXPECT_EQ(site.requestCount(), 0);

  const auto entry = widget.run({"entry", "--at", kTuesday});
  ASSERT_EQ(entry.exitCode, 0) << entry.err;
  ASSERT_EQ(site.requestCount(), 1);
  const auto found = metas({"day:2027-01-05", "day:2027-01-06", "day:2027-02-01"});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "周二 1-05 冬月廿八 甲班");
  EXPECT_EQ(found[1].name, "周三 1-06 冬月廿九 丙班");
  EXPECT_EQ(found[2].name, "周一 2-01 甲班");  // another month: not cached, not downloaded
  EXPECT_EQ(site.requestCount(), 1);
}

// The build's own service file (the one a session uses a build through) starts the build's
// VORKWidgetSearch, on the system's clock, with the crews' icons the build drew.
TEST_F(SearchProvider, TheBuildsServiceFileStartsTheBuildsProgram) {
  const TestWidget widget;
  bus_.emplace(vork::testing::BusActivation{{std::string(SEARCH_SHARE) + "/dbus-1/services"}, widget.environment()});
  shell_.emplace(bus_->address());
  const Strings found = initial({"班"});
  ASSERT_EQ(found.size(), 3u);
  const auto described = metas({found.front()});
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0].description, "今天");
  EXPECT_TRUE(described[0].icon.starts_with(std::string(SEARCH_ICONS) + "/hicolor/48x48/apps/")) << described[0].icon;
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/" + std::to_string(providerPid()) + "/exe");
  EXPECT_EQ(program, std::filesystem::path(BUILT_SEARCH_PROGRAM));
}

TEST(SearchProgram, BadInputIsAUsageError) {
  const TestWidget widget;
  const vork::testing::UsageCase cases[] = {
      {{"--idle", "0"}, "--idle"},      {{"--idle", "3601"}, "--idle"}, {{"--idle", "soon"}, "soon"},
      {{"--at", "tuesday"}, "tuesday"}, {{"--icons"}, "--icons"},       {{"--colour", "red"}, "--colour"},
  };
  vork::testing::expectUsageErrors(SEARCH_TEST_HOST, cases, {.setEnv = widget.environment()});
}

// Without a session bus, or with its name already another's, the program says so in one line and
// ends with status 1.
TEST(SearchProgram, WithoutItsNameOnABusItSaysWhy) {
  const TestWidget widget;
  auto env = widget.environment();
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (widget.home().path() / "no-bus").string());
  const auto nobus = vork::testing::runProcess({SEARCH_TEST_HOST}, {.setEnv = env, .timeLimit = 20s});
  EXPECT_EQ(nobus.exitCode, 1);
  EXPECT_TRUE(nobus.err.starts_with("VORKWidgetSearch: cannot reach the session bus: ")) << nobus.err;
  EXPECT_EQ(std::count(nobus.err.begin(), nobus.err.end(), '\n'), 1) << nobus.err;

  const PrivateBus bus;
  const Peer other(bus.address());
  other.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", kName, 4u));
  env.back() = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();
  const auto taken = vork::testing::runProcess({SEARCH_TEST_HOST}, {.setEnv = env, .timeLimit = 20s});
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_EQ(taken.err, "VORKWidgetSearch: cannot own vork.mirtal.VORKWidget.SearchProvider: another program owns it\n");
}

}  // namespace
