// lunar_probe BASE_URL SUITE MOMENT: prints the lunar label of the moment, taken from the site at
// BASE_URL with the month cache in SUITE, and a newline.
#include <cstdio>
#include <string>

#include "time/MomentText.h"
#include "widget/LunarSource.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: lunar_probe BASE_URL SUITE MOMENT\n", stderr);
    return 2;
  }
  const auto moment = vork::cal::parseMoment(argv[3]);
  if (!moment) {
    std::fprintf(stderr, "lunar_probe: not a moment: '%s'\n", argv[3]);
    return 2;
  }
  const std::string label = ShiftData::lunarLabelFrom(*moment, ShiftData::LunarSource{argv[1], argv[2]}) + "\n";
  std::fputs(label.c_str(), stdout);
  return 0;
}
