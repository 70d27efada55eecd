#include "host/cli/AutostartCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/autostart/Autostart.h"
#include "host/cli/CommandOutput.h"

namespace vork::host {
namespace {

// One line per entry: the card's as it always read, the tray's named.
void say(Startable what, Autostart state, const std::filesystem::path& file) {
  const char* name = what == Startable::card ? "autostart" : "autostart tray";
  switch (state) {
    case Autostart::on:
      std::printf("%s: on (%s)\n", name, file.c_str());
      return;
    case Autostart::off:
      std::printf("%s: off\n", name);
      return;
  }
}

}  // namespace

Result<> autostartCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  std::vector<std::string_view> words;
  bool card = false;
  bool tray = false;
  OptionReader options("autostart", args);
  while (options.next()) {
    if (options.is("--card"))
      card = TRY(options.flag());
    else if (options.is("--tray"))
      tray = TRY(options.flag());
    else if (options.isWord())
      words.push_back(options.name());
    else
      return fail(options.unknown());
  }
  if (words.size() != 1 || (words[0] != "on" && words[0] != "off" && words[0] != "status"))
    return fail(Error::usage("autostart needs one of on, off or status"));
  if (words[0] == "status" && (card || tray)) return fail(Error::usage("autostart status takes no --card or --tray"));
  // Without a choice, `on` starts the card, as it always has; `off` and `status` concern both.
  if (!card && !tray) {
    card = true;
    tray = words[0] != "on";
  }
  std::vector<Startable> chosen;
  if (card) chosen.push_back(Startable::card);
  if (tray) chosen.push_back(Startable::tray);

  for (const Startable what : chosen) {
    const std::filesystem::path file = autostartFile(what);
    if (file.empty())
      return fail(
          Error::failure("cannot tell where the autostart folder is", "neither XDG_CONFIG_HOME nor HOME is set"));

    if (words[0] == "on") {
      // The entry names this very program, wherever it is installed: a login session's PATH
      // rarely holds the folder the widget lives in.
      const auto self = TRY(ownProgramFile());
      std::error_code ec;
      std::filesystem::create_directories(file.parent_path(), ec);
      if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
      TRY(writeFileAtomically(file, autostartEntry(config, self, what)));
    } else if (words[0] == "off") {
      std::error_code ec;
      std::filesystem::remove(file, ec);
      if (ec) return fail(Error::failure("cannot remove " + file.string(), ec.message()));
    }
    // An entry that cannot be read starts nothing at login either.
    const auto state = autostartState(file);
    if (!state) reportError(kProgram, state.error().withOutcome("taken as off"));
    say(what, state.value_or(Autostart::off), file);
  }
  return {};
}

}  // namespace vork::host
