#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "PrivateBus.h"
#include "PrivateEds.h"
#include "TempDir.h"
#include "host/calendar/CalendarFeed.h"
#include "host/calendar/eds/EdsSource.h"
#include "widget/Crew.h"

// Without evolution-data-server on the session bus, or without a session bus: its own program, as
// GLib gives a process one session bus for its life.
namespace {

namespace fs = std::filesystem;
namespace eds = vork::host::eds;

template <class T>
std::optional<vork::Error> errorOf(const vork::Result<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Where EDS cannot be reached, each call says so in one line, and quickly.
TEST(EdsAbsent, EveryCallSaysSoInOneLine) {
  const vork::testing::TempDir dir;
  const fs::path file = dir.path() / "vork.ics";
  std::ofstream(file) << vork::host::calendarFeed({{2027, 1, 1}, {2027, 1, 31}, vork::widget::Crew::jia});
  const vork::testing::PrivateBus bare;  // no service can be started on it
  const struct {
    const char* bus;
    std::string address;
    const char* why;
  } buses[] = {
      // First: GLib keeps a process's session bus once it has one, and this one it never gets.
      {"no bus", "unix:path=" + (dir.path() / "no-bus").string(), "there is no session bus ("},
      {"a bus without EDS", bare.address(),
       "nothing on it answers for, or starts, org.gnome.evolution.dataserver.Sources5"},
  };
  for (const auto& bus : buses) {
    using vork::testing::ThisProcessOnBus;
    const ThisProcessOnBus on(bus.address, bus.address == bare.address() ? ThisProcessOnBus::Connect::now
                                                                         : ThisProcessOnBus::Connect::leftToTheLibrary);
    const std::pair<const char*, std::optional<vork::Error>> calls[] = {
        {"saveSource", errorOf(eds::saveSource({"VORK 甲班", file}))},
        {"reloadSource", errorOf(eds::reloadSource())},
        {"removeSource", errorOf(eds::removeSource())},
        {"sourceState", errorOf(eds::sourceState())},
    };
    for (const auto& [name, error] : calls) {
      ASSERT_TRUE(error) << name << " on " << bus.bus;
      const std::string line = error->message();
      EXPECT_TRUE(line.starts_with("evolution-data-server is not running on the session bus and cannot be started: " +
                                   std::string(bus.why)))
          << name << " on " << bus.bus << ": " << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

}  // namespace
