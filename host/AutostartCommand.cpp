/*
 * Carries out one word, on, off or status, against the login entry file, then reads the state back
 * from that file and prints it. Arguments are checked before the path is looked up, and a failure
 * at any step returns before the state line is printed.
 */
#include "host/AutostartCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "base/OwnProgram.h"
#include "host/Autostart.h"

namespace vork::host {
namespace {

void say(Autostart state, const std::filesystem::path& file) {
  switch (state) {
    case Autostart::on:
      std::printf("autostart: on (%s)\n", file.c_str());
      return;
    case Autostart::off:
      std::printf("autostart: off\n");
      return;
  }
}

}  // namespace

Result<> autostartCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  std::vector<std::string_view> words;
  OptionReader options("autostart", args);
  while (options.next()) {
    if (!options.isWord()) return fail(options.unknown());
    words.push_back(options.name());
  }
  // The size test comes first, so words[0] is never read from an empty list; "on off" is refused
  // as well as no word.
  if (words.size() != 1 || (words[0] != "on" && words[0] != "off" && words[0] != "status"))
    return fail(Error::usage("autostart needs one of on, off or status"));

  const std::filesystem::path file = autostartFile();
  if (file.empty())
    return fail(Error::failure("cannot tell where the autostart folder is", "neither XDG_CONFIG_HOME nor HOME is set"));

  if (words[0] == "on") {
    // The entry names this very program, wherever it is installed: a login session's PATH
    // rarely holds the folder the widget lives in.
    const auto self = TRY(ownProgramFile());
    std::error_code ec;
    // A folder that already exists is no error here, so repeating "on" simply rewrites the entry.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail(Error::failure("cannot make " + file.parent_path().string(), ec.message()));
    TRY(writeFileAtomically(file, autostartEntry(config, self)));
  } else if (words[0] == "off") {
    std::error_code ec;
    // Removing a file that is not there sets no error, so "off" also succeeds when there is no
    // entry.
    std::filesystem::remove(file, ec);
    if (ec) return fail(Error::failure("cannot remove " + file.string(), ec.message()));
  }
  say(autostartState(file), file);
  return {};
}

}  // namespace vork::host
