#include "host/status/Status.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "host/cards/CardInstance.h"
#include "preferences/DataFolder.h"
#include "preferences/Preferences.h"
#include "widget/MonthCache.h"

namespace vork::host {
namespace {

constexpr std::string_view kCardFilePrefix = "desktop-card-";

AutostartFacts autostartFacts(Startable what) {
  AutostartFacts facts{.file = autostartFile(what), .state = Autostart::off};
  if (facts.file.empty())
    facts.state =
        fail(Error::failure("cannot tell where the autostart folder is", "neither XDG_CONFIG_HOME nor HOME is set"));
  else
    facts.state = autostartState(facts.file);
  return facts;
}

// Every display's instance file in the runtime folder, not only this terminal's display: status
// may be asked from a session without one.
std::vector<RunningCard> runningCards() {
  std::vector<RunningCard> cards;
  const std::filesystem::path folder = cardInstanceFile("any").parent_path();
  if (folder.empty()) return cards;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kCardFilePrefix)) continue;
    const std::string display = name.substr(kCardFilePrefix.size());
    if (cardInstanceFile(display) != entry.path()) continue;  // a writer's temporary file, say
    // A file that cannot be read is no card that status can name.
    const auto state = runningCard(entry.path());
    if (!state) continue;
    if (std::holds_alternative<StartingProcess>(*state)) cards.push_back({display, std::nullopt});
    if (const auto* running = std::get_if<RunningProcess>(&*state)) cards.push_back({display, running->pid});
  }
  std::ranges::sort(cards, {}, &RunningCard::display);
  return cards;
}

}  // namespace

Result<std::optional<std::string>> cachedMonth(std::string_view suiteName) {
  for (const std::string_view suite : {suiteName, vork::prefs::kStandardSuite}) {
    const auto file = vork::prefs::suiteStoreFile(suite);
    if (!file)
      return fail(Error::failure("cannot tell where the month cache is", "neither XDG_DATA_HOME nor HOME is set"));
    // Looked at first: opening the store makes one where there is none, and SQLite would open
    // whatever stands at the name.
    struct stat st {};
    if (::stat(file->c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return fail(Error::system("cannot read " + file->string()));
    }
    if (!S_ISREG(st.st_mode)) return fail(Error::failure("cannot read " + file->string(), "it is not a regular file"));
    const auto store = TRY(vork::prefs::Preferences::openFile(*file));
    return ShiftData::readMonthCache(store).month;
  }
  return std::nullopt;
}

Status gatherStatus(const ShiftData::LunarSource& source) {
  Status s;
  s.site = source.baseURL;
  s.cachedMonth = cachedMonth(source.suiteName);
  s.downloadFile = downloadRecordFile();
  if (s.downloadFile)
    s.downloads = readDownloadRecord(*s.downloadFile);
  else
    s.downloads =
        fail(Error::failure("cannot tell where the download record is", "neither XDG_STATE_HOME nor HOME is set"));
  s.surfaceFolder = surfaceRecordFolder();
  if (!s.surfaceFolder.empty()) s.surfaces = readSurfaceRecords(s.surfaceFolder);
  s.cards = runningCards();
  s.reminder = installedReminder();
  s.autostartCard = autostartFacts(Startable::card);
  s.autostartTray = autostartFacts(Startable::tray);
  return s;
}

}  // namespace vork::host
