// Fuzz harness: any bytes as the files the programs read back from the user's folders: the shell's
// window state (app/ShellStateFile), the card's position (host/cards/CardPosition), the chosen
// crew (host/tray/CrewSetting), and the month cache's stored month and document
// (widget/MonthCache, in a preferences store of its own). Each is read from a file in a scratch
// folder made once per process.
//
// Properties, on every input:
// - whatever the bytes, a read gives the defaults or values within their ranges (window sides
//   200..32767, zoom 0.3..5, positions 0..32767, a crew of the rotation or none);
// - what was read, written back and read again gives the same values: nothing is written garbled;
// - the month cache gives back exactly the month and the document stored in it, any bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app/ShellStateFile.h"
#include "host/cards/CardPosition.h"
#include "host/tray/CrewSetting.h"
#include "preferences/Preferences.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/FuzzScratch.h"
#include "widget/MonthCache.h"
#include "widget/ShiftData.h"

namespace fs = std::filesystem;
using vork::fuzz::check;

namespace {

constexpr std::string_view kHarness = "state files";

// The scratch folder and the month cache's store in it, removed when the process ends.
class Scratch {
 public:
  Scratch() : folder_("state") {
    auto opened = vork::prefs::Preferences::openFile(folder_.path() / "cache.sqlite");
    if (!opened) std::abort();
    store_.emplace(std::move(*opened));
  }
  ~Scratch() { store_.reset(); }
  fs::path file(std::string_view name) const { return folder_.path() / name; }
  vork::prefs::Preferences& store() { return *store_; }

 private:
  vork::fuzz::FuzzScratch folder_;
  std::optional<vork::prefs::Preferences> store_;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void write(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void shellState(std::string_view bytes) {
  const fs::path file = scratch().file("shell-state");
  write(file, bytes);
  const vork::app::ShellState read = vork::app::loadShellState(file);
  if (read.windowSize)
    check(read.windowSize->width >= 200 && read.windowSize->width <= 32767 && read.windowSize->height >= 200 &&
              read.windowSize->height <= 32767,
          kHarness, "a window size out of range");
  check(std::isfinite(read.zoom) && read.zoom >= 0.299 && read.zoom <= 5.001, kHarness, "a zoom out of range",
        std::to_string(read.zoom));
  check(vork::app::saveShellState(file, read).has_value(), kHarness, "the shell state could not be written");
  check(vork::app::loadShellState(file) == read, kHarness, "the shell state written back reads differently",
        vork::app::formatShellState(read));
}

void cardPosition(std::string_view bytes) {
  const fs::path file = scratch().file("card-position");
  write(file, bytes);
  const auto loaded = vork::host::loadCardPosition(file);
  if (!loaded || !*loaded) return;  // an error only for a file larger than any position
  const vork::host::CardPosition read = **loaded;
  check(read.x >= 0 && read.x <= 32767 && read.y >= 0 && read.y <= 32767, kHarness, "a card position out of range",
        vork::host::formatCardPosition(read));
  check(vork::host::saveCardPosition(file, read).has_value(), kHarness, "the card position could not be written");
  const auto again = vork::host::loadCardPosition(file);
  check(again && *again == read, kHarness, "the card position written back reads differently",
        vork::host::formatCardPosition(read));
}

void crew(std::string_view bytes) {
  const fs::path file = scratch().file("crew");
  write(file, bytes);
  const auto loaded = vork::host::loadCrewSetting(file);
  if (!loaded) return;  // an error only for a file larger than any crew
  const std::optional<vork::widget::Crew> read = *loaded;
  const std::string shown(read ? vork::widget::crewText(*read) : "none");
  check(!read || vork::widget::crewOf(bytes.substr(0, bytes.find('\n'))) == read, kHarness,
        "a crew that is not the file's first line", shown);
  check(vork::host::saveCrewSetting(file, read).has_value(), kHarness, "the crew could not be written");
  const auto again = vork::host::loadCrewSetting(file);
  check(again && *again == read, kHarness, "the crew written back reads differently", shown);
}

void monthCache(std::string_view bytes) {
  const std::string_view month = bytes.substr(0, bytes.find('\n'));
  auto& store = scratch().store();
  check(ShiftData::writeMonthCache(store, month, bytes).has_value(), kHarness, "the month cache could not be written");
  const ShiftData::MonthCache read = ShiftData::readMonthCache(store);
  check(read.month == month, kHarness, "the month cache gave back another month", month);
  check(read.document == bytes, kHarness, "the month cache gave back another document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  shellState(bytes);
  cardPosition(bytes);
  crew(bytes);
  monthCache(bytes);
  return 0;
}
