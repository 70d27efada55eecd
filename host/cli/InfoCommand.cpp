/*
 * Prints the widget's configuration, with the family values turned into names first so that both
 * output forms share them. JSON gives the names as an array in configuration order; the text form
 * puts them on one line, separated by spaces.
 */
#include "host/cli/InfoCommand.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/CommandOutput.h"
#include "timeline/Family.h"

namespace vork::host {

using vork::timeline::Family;

Result<> infoCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  const bool json = TRY(jsonFlagOnly("info", args));
  std::vector<std::string> families;
  for (const Family f : config.families) families.emplace_back(vork::timeline::familyName(f));
  if (json) {
    const nlohmann::ordered_json j = {{"kind", config.kind},
                                      {"displayName", config.displayName},
                                      {"description", config.description},
                                      {"families", families}};
    writeOut(j.dump() + "\n");
    return {};
  }
  // The last label has no space after it because each name brings its own; with no families the
  // line is just `families:`.
  std::string text = "kind: " + config.kind + "\ndisplayName: " + config.displayName +
                     "\ndescription: " + config.description + "\nfamilies:";
  for (const auto& f : families) text += " " + f;
  writeOut(text + "\n");
  return {};
}

}  // namespace vork::host
