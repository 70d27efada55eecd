#include "host/status/Status.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/cards/CardInstance.h"
#include "preferences/DataFolder.h"
#include "preferences/Preferences.h"
#include "widget/MonthCache.h"

namespace vork::host {
namespace {

AutostartFacts autostartFacts(Startable what) {
  AutostartFacts facts{.file = autostartFile(what), .state = Autostart::off};
  if (facts.file.empty())
    facts.state =
        fail(Error::failure("cannot tell where the autostart folder is", "neither XDG_CONFIG_HOME nor HOME is set"));
  else
    facts.state = autostartState(facts.file);
  return facts;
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
  s.cardDisplay = cardDisplayKey();
  if (s.cardDisplay) s.cardPid = runningCard(cardInstanceFile(*s.cardDisplay));
  s.reminder = installedReminder();
  s.autostartCard = autostartFacts(Startable::card);
  s.autostartTray = autostartFacts(Startable::tray);
  return s;
}

}  // namespace vork::host
