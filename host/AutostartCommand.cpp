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

int fail(const std::string& message) {
  std::fprintf(stderr, "VORKWidget: %s\n", message.c_str());
  return 1;
}

}  // namespace

int autostartCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  std::vector<std::string_view> words;
  OptionReader options("autostart", args);
  while (options.next()) {
    if (!options.isWord()) options.unknown();
    words.push_back(options.name());
  }
  if (words.size() != 1 || (words[0] != "on" && words[0] != "off" && words[0] != "status"))
    throw UsageError("autostart needs one of on, off or status");

  const std::filesystem::path file = autostartFile();
  if (file.empty()) return fail("cannot tell where the autostart folder is: neither XDG_CONFIG_HOME nor HOME is set");

  if (words[0] == "on") {
    // The entry names this very program, wherever it is installed: a login session's PATH
    // rarely holds the folder the widget lives in.
    std::error_code why;
    const auto self = ownProgramFile(why);
    if (!self) return fail("cannot tell where this program is: " + why.message());
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail("cannot make " + file.parent_path().string() + ": " + ec.message());
    if (auto error = writeFileAtomically(file, autostartEntry(config, *self))) return fail(*error);
  } else if (words[0] == "off") {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) return fail("cannot remove " + file.string() + ": " + ec.message());
  }
  say(autostartState(file), file);
  return 0;
}

}  // namespace vork::host
