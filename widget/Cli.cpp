#include "widget/Cli.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "calendar/MomentText.h"
#include "widget/EntryText.h"
#include "widget/ShiftEntry.h"

namespace WidgetCli {
namespace {

using vork::cal::CivilDate;
using vork::cal::Moment;

constexpr std::string_view kProgram = "VORKWidget";

vork::cal::Moment momentArg(std::string_view text) {
  if (auto m = vork::cal::parseMoment(text)) return *m;
  throw UsageError("not a moment: '" + std::string(text) +
                   "' (expected e.g. 2022-03-06T16:00:00Z, 2022-03-07T00:00:00+08:00 or @1646582400)");
}

CivilDate dateArg(std::string_view text) {
  if (auto d = vork::cal::parseCivilDate(text)) return *d;
  throw UsageError("not a date: '" + std::string(text) + "' (expected YYYY-MM-DD)");
}

[[noreturn]] void unknownOption(std::string_view command, std::string_view arg) {
  throw UsageError("unknown option for " + std::string(command) + ": '" + std::string(arg) + "'");
}

void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int scheduleCommand(std::span<const std::string_view> args) {
  std::vector<std::string_view> dates;
  auto format = EntryText::Format::Tabs;
  for (const auto arg : args) {
    if (arg == "--json") {
      format = EntryText::Format::Json;
    } else if (arg.starts_with("-")) {
      unknownOption("schedule", arg);
    } else {
      dates.push_back(arg);
    }
  }
  if (dates.size() != 2) throw UsageError("schedule needs FROM and TO (YYYY-MM-DD), got " + std::to_string(dates.size()) + " dates");
  const CivilDate from = dateArg(dates[0]);
  const CivilDate to = dateArg(dates[1]);
  if (vork::cal::daysFromCivil(from) > vork::cal::daysFromCivil(to))
    throw UsageError("FROM '" + std::string(dates[0]) + "' is after TO '" + std::string(dates[1]) + "'");

  // Written a year at a time, so that two centuries never sit in memory at once.
  std::string chunk;
  for (std::int64_t day = vork::cal::daysFromCivil(from), last = vork::cal::daysFromCivil(to); day <= last; day += 366) {
    const std::int64_t chunkLast = std::min(last, day + 365);
    chunk.clear();
    EntryText::appendSchedule(chunk, vork::cal::civilFromDays(day), vork::cal::civilFromDays(chunkLast), format);
    writeOut(chunk);
  }
  return 0;
}

int entryCommand(std::span<const std::string_view> args) {
  std::vector<Moment> moments;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--at") {
      if (i + 1 == args.size()) throw UsageError("--at needs a MOMENT");
      moments.push_back(momentArg(args[++i]));
    } else if (args[i].starts_with("--at=")) {
      moments.push_back(momentArg(args[i].substr(5)));
    } else {
      unknownOption("entry", args[i]);
    }
  }
  if (moments.empty()) moments.push_back(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
  for (const Moment m : moments) {
    const ShiftEntry entry = makeShiftEntry(m);
    writeOut((json ? EntryText::json(entry) : EntryText::line(entry)) + "\n");
    std::fflush(stdout);
  }
  return 0;
}

const std::vector<Command>& commands() {
  static const std::vector<Command> table{
      {"schedule", "schedule FROM TO [--json]      one line per Shanghai day, FROM..TO inclusive (YYYY-MM-DD)",
       scheduleCommand},
      {"entry", "entry [--at MOMENT]... [--json] the widget's entry for each moment (default: now)", entryCommand},
  };
  return table;
}

void printHelp(std::FILE* to) {
  std::string text = std::string(kProgram) + " — today's crew, weekday, date and lunar label, in Shanghai time\n\nUsage:\n";
  for (const auto& c : commands()) text += "  " + std::string(kProgram) + " " + std::string(c.synopsis) + "\n";
  text += "  " + std::string(kProgram) + " --help\n\n";
  text +=
      "MOMENT: ISO 8601 with Z or an offset (2022-03-06T16:00:00Z, 2022-03-07T00:00:00+08:00),\n"
      "        or @ followed by Unix seconds (@1646582400).\n"
      "Bad input exits with status 2.\n";
  std::fputs(text.c_str(), to);
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.empty()) throw UsageError("no command given (try --help)");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      printHelp(stdout);
      return 0;
    }
    for (const auto& c : commands()) {
      if (c.name != args[0]) continue;
      const std::span<const std::string_view> rest(args.begin() + 1, args.end());
      for (const auto arg : rest)
        if (arg == "--help" || arg == "-h") {
          std::printf("Usage: %s %.*s\n", kProgram.data(), static_cast<int>(c.synopsis.size()), c.synopsis.data());
          return 0;
        }
      return c.run(rest);
    }
    throw UsageError("unknown command '" + std::string(args[0]) + "' (try --help)");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), e.what());
    return 2;
  }
}

}  // namespace WidgetCli
