#include <fcntl.h>
#include <gtest/gtest.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PrivateEds.h"
#include "TempDir.h"
#include "host/calendar/CalendarFeed.h"
#include "host/calendar/eds/EdsSource.h"
#include "widget/Crew.h"

namespace {

namespace fs = std::filesystem;
namespace eds = vork::host::eds;
using vork::cal::CivilDate;
using vork::widget::Crew;

// January 2027: 1-05 is 甲班's day, 1-06 丙班's, 1-07 乙班's, and so on in turn.
constexpr CivilDate kFirst{2027, 1, 1};
constexpr CivilDate kLast{2027, 1, 31};
// 甲班's days in it: every third from 1-02 to 1-29.
constexpr int kJiaDays = 10;

void writeFeed(const fs::path& file, std::optional<Crew> crew) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  vork::host::writeCalendarFeed({kFirst, kLast, crew}, [&](std::string_view piece) { out << piece; });
}

// The file's contents replaced by another crew's feed, its modification time kept as it was: the
// file as the widget rewrites it within the second in which the calendar factory last read it.
void rewriteWithinTheSecond(const fs::path& file, std::optional<Crew> crew) {
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const fs::path next = file.string() + ".new";
  writeFeed(next, crew);
  fs::rename(next, file);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

std::string gerror(GError* error) {
  std::string text = error ? error->message : "no error";
  if (error) g_error_free(error);
  return text;
}

// The test's own look at EDS through libecal: what the calendar apps would see.
struct Look {
  Owned<ESourceRegistry> registry;
  Owned<ESource> source;  // ours, or none
  Owned<ECalClient> client;

  static Look now() {
    Look look;
    GError* error = nullptr;
    look.registry.reset(e_source_registry_new_sync(nullptr, &error));
    if (!look.registry) {
      ADD_FAILURE() << "no source registry: " << gerror(error);
      return look;
    }
    look.source.reset(e_source_registry_ref_source(look.registry.get(), std::string(eds::kSourceUid).c_str()));
    if (!look.source) return look;
    look.client.reset(E_CAL_CLIENT(e_cal_client_connect_sync(look.source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                             static_cast<guint32>(-1), nullptr, &error)));
    if (!look.client) ADD_FAILURE() << "cannot open the calendar: " << gerror(error);
    return look;
  }

  // The summaries of the events on a day: its noon in Shanghai (04:00 UTC), where an all-day event
  // of that day lies whatever zone the factory takes its dates in.
  std::vector<std::string> summariesOn(const char* yyyymmdd) const {
    std::vector<std::string> out;
    if (!client) return out;
    const std::string sexp = std::string("(occur-in-time-range? (make-time \"") + yyyymmdd +
                             "T040000Z\") (make-time \"" + yyyymmdd + "T041000Z\"))";
    GSList* events = nullptr;
    GError* error = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(client.get(), sexp.c_str(), &events, nullptr, &error)) {
      ADD_FAILURE() << "cannot read the events: " << gerror(error);
      return out;
    }
    for (GSList* e = events; e; e = e->next) {
      ECalComponentText* text = e_cal_component_get_summary(E_CAL_COMPONENT(e->data));
      out.emplace_back(text ? e_cal_component_text_get_value(text) : "");
      if (text) e_cal_component_text_free(text);
    }
    g_slist_free_full(events, g_object_unref);
    return out;
  }

  std::string displayName() const { return source ? e_source_get_display_name(source.get()) : ""; }

  ESourceSelectable* selectable() const {
    return E_SOURCE_SELECTABLE(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR));
  }
  std::string colour() const {
    const char* c = source ? e_source_selectable_get_color(selectable()) : nullptr;
    return c ? c : "";
  }
};

// EDS starts once for the suite (it takes a while), and the suite's source lives on from test to
// test, as a subscription does: each test starts from 甲班's days saved over one file. EDS's
// calendar factory keeps a calendar's backend while a client holds the calendar open, even after
// its source is removed: a source made again under the same UID reads through that backend, whose
// watch of the file ends for good if the file goes. So only the last test removes the file.
class EdsSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    eds_ = new vork::testing::PrivateEds();
    seen_ = new std::vector<pid_t>();
  }
  static void TearDownTestSuite() {
    // EDS's registry and its calendar factory (and a process of the factory's for a backend, where
    // it runs one) end with the bus.
    EXPECT_TRUE(eds_->stop()) << "a process of EDS outlived its bus";
    EXPECT_TRUE(vork::testing::allEndedWithin(*seen_, std::chrono::seconds(10)));
    delete eds_;
    delete seen_;
    eds_ = nullptr;
  }
  void SetUp() override {
    writeFeed(file(), Crew::jia);
    const auto saved = eds::saveSource(setting("VORK 甲班"));
    ASSERT_TRUE(saved) << saved.error().message();
  }

  static fs::path file() { return eds_->home().dataHome() / "vork.ics"; }
  static eds::SourceSetting setting(std::string name) { return {std::move(name), file()}; }

  // EDS's processes while a calendar was open.
  static void noteProcesses() {
    for (const pid_t pid : eds_->processes()) seen_->push_back(pid);
  }

  static vork::testing::PrivateEds* eds_;
  static std::vector<pid_t>* seen_;
};
vork::testing::PrivateEds* EdsSourceTest::eds_ = nullptr;
std::vector<pid_t>* EdsSourceTest::seen_ = nullptr;

TEST_F(EdsSourceTest, TheSourceShowsTheCrewsDaysReadOnly) {
  const auto look = Look::now();
  ASSERT_TRUE(look.client);
  noteProcesses();
  EXPECT_GE(seen_->size(), 2u) << "the registry and the calendar factory";
  EXPECT_EQ(look.displayName(), "VORK 甲班");
  EXPECT_EQ(look.colour(), "#FFD54A") << "the card's gold";
  EXPECT_TRUE(e_client_is_readonly(E_CLIENT(look.client.get())));
  EXPECT_EQ(look.summariesOn("20270105"), std::vector<std::string>{"甲班"});  // a day of 甲班
  EXPECT_EQ(look.summariesOn("20270106"), std::vector<std::string>{});        // 丙班's

  const auto state = eds::sourceState();
  ASSERT_TRUE(state) << state.error().message();
  ASSERT_TRUE(*state);
  EXPECT_EQ((*state)->displayName, "VORK 甲班");
  EXPECT_EQ((*state)->file, file());
  EXPECT_TRUE((*state)->enabled);
  EXPECT_TRUE((*state)->readOnly);
  EXPECT_EQ((*state)->events, kJiaDays);
}

TEST_F(EdsSourceTest, SavingAgainRenamesTheSourceAndShowsTheNewFile) {
  // A calendar app that has the calendar open all along, as GNOME Shell does.
  const auto app = Look::now();
  ASSERT_EQ(app.summariesOn("20270105"), std::vector<std::string>{"甲班"});
  // The user gives the calendar a colour of their own in that app.
  e_source_selectable_set_color(app.selectable(), "#3584e4");
  GError* error = nullptr;
  ASSERT_TRUE(e_source_write_sync(app.source.get(), nullptr, &error)) << gerror(error);

  rewriteWithinTheSecond(file(), Crew::yi);
  const auto saved = eds::saveSource(setting("VORK 乙班"));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, eds::SourceChange::updated);

  EXPECT_EQ(app.summariesOn("20270105"), std::vector<std::string>{});
  EXPECT_EQ(app.summariesOn("20270107"), std::vector<std::string>{"乙班"});
  const auto look = Look::now();
  EXPECT_EQ(look.displayName(), "VORK 乙班");
  EXPECT_EQ(look.colour(), "#3584e4") << "the user's colour kept";
  EXPECT_TRUE(e_client_is_readonly(E_CLIENT(look.client.get())));
  // Still one source of ours.
  GList* all = e_source_registry_list_sources(look.registry.get(), E_SOURCE_EXTENSION_CALENDAR);
  int ours = 0;
  for (GList* s = all; s; s = s->next)
    ours += std::string_view(e_source_get_display_name(E_SOURCE(s->data))).starts_with("VORK");
  g_list_free_full(all, g_object_unref);
  EXPECT_EQ(ours, 1);
}

TEST_F(EdsSourceTest, ReloadShowsARewrittenFile) {
  const auto app = Look::now();
  ASSERT_EQ(app.summariesOn("20270106"), std::vector<std::string>{});

  rewriteWithinTheSecond(file(), std::nullopt);  // all crews' days now
  const auto reloaded = eds::reloadSource();
  ASSERT_TRUE(reloaded) << reloaded.error().message();
  EXPECT_EQ(app.summariesOn("20270106"), std::vector<std::string>{"丙班"});
  EXPECT_EQ(app.summariesOn("20270105"), std::vector<std::string>{"甲班"});
}

TEST_F(EdsSourceTest, AFileThatIsNoRegularFileIsRefused) {
  const vork::testing::TempDir dir;
  const fs::path link = dir.path() / "link.ics";
  fs::create_symlink(file(), link);
  const fs::path folder = dir.path() / "folder.ics";
  fs::create_directory(folder);
  for (const auto& path : {link, folder}) {
    const auto saved = eds::saveSource({"VORK 乙班", path});
    ASSERT_FALSE(saved) << path;
    EXPECT_EQ(saved.error().message(), "cannot read the calendar file " + path.string() + ": it is not a regular file");
  }
  EXPECT_EQ(Look::now().displayName(), "VORK 甲班") << "the source is left as it was";
}

TEST_F(EdsSourceTest, RemovingLeavesNoSourceAndSavingMakesOneAgain) {
  const auto removed = eds::removeSource();
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(Look::now().source);
  const auto state = eds::sourceState();
  ASSERT_TRUE(state) << state.error().message();
  EXPECT_FALSE(*state);
  EXPECT_EQ(eds::removeSource(), false);  // nothing to remove now
  EXPECT_TRUE(eds::reloadSource());       // nor to reload
  EXPECT_TRUE(fs::exists(file())) << "the file is the caller's to remove";

  const auto saved = eds::saveSource(setting("VORK 甲班"));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, eds::SourceChange::created);
  EXPECT_EQ(Look::now().displayName(), "VORK 甲班");
}

// A calendar app that holds the calendar open while it is removed and made again (the factory
// keeps the backend for it) sees the new file's days.
TEST_F(EdsSourceTest, AMadeAgainSourceShowsTheNewFileToAnAppThatHeldTheOld) {
  const auto app = Look::now();
  ASSERT_EQ(app.summariesOn("20270105"), std::vector<std::string>{"甲班"});
  ASSERT_TRUE(eds::removeSource());
  rewriteWithinTheSecond(file(), Crew::yi);
  const auto saved = eds::saveSource(setting("VORK 乙班"));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, eds::SourceChange::created);
  const auto look = Look::now();
  EXPECT_EQ(look.summariesOn("20270107"), std::vector<std::string>{"乙班"});
  EXPECT_EQ(look.summariesOn("20270105"), std::vector<std::string>{});
}

// Last: with the file gone, the backend's watch of it ends for the factory's life (see above).
// The factory still holds the events it read (the suite's calendar was open moments ago): the
// state says none, as the file has none, and nothing makes a file in its place.
TEST_F(EdsSourceTest, StateWithoutTheFileSaysWhatTheSourceIsSetToAndMakesNoFile) {
  fs::remove(file());
  const auto state = eds::sourceState();
  ASSERT_TRUE(state) << state.error().message();
  ASSERT_TRUE(*state);
  EXPECT_EQ((*state)->file, file());
  EXPECT_TRUE((*state)->readOnly);
  EXPECT_EQ((*state)->events, 0);
  EXPECT_FALSE(fs::exists(file())) << "nothing made a file in its place";
}

}  // namespace
