/*
 * Turns the program's arguments into one subcommand run and its exit status. runCommandLine builds
 * a table of commands, matches the first argument against it and hands the rest to that command's
 * handler, which reads its options, asks the widget configuration's provider or the text and
 * calendar helpers for data, and prints or writes a file. Handlers report bad input by throwing
 * UsageError, which is caught in one place and becomes status 2; render and show return 1 when the
 * work itself fails. The show handler is different: on success it never returns, because another
 * program replaces this process.
 */
#include "widget/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/AtomicFile.h"
#include "base/Options.h"
#include "calendar/MomentText.h"
#include "cardview/PngFile.h"
#include "cardview/Renderer.h"
#include "timeline/Family.h"
#include "widget/EntryText.h"
#include "widget/MomentArg.h"
#include "widget/ShiftEntry.h"
#include "widget/desktop/Autostart.h"
#include "widget/desktop/BarCommand.h"
#include "widget/desktop/CalendarCommand.h"
#include "widget/desktop/RemindCommand.h"

namespace vork::widget {
namespace {

using vork::cal::CivilDate;
using vork::cal::Moment;
using vork::timeline::Context;
using vork::timeline::Family;
using Configuration = ShiftWidget::Configuration;

// Messages pass this to printf's %s through data(), which works because it views a whole string
// literal and so ends in a NUL. A view of part of a string would not do here.
constexpr std::string_view kProgram = "VORKWidget";

// The offending text is quoted in the error, so a caller with two dates need not say which one
// failed.
CivilDate dateArg(std::string_view text) {
  if (auto d = vork::cal::parseCivilDate(text)) return *d;
  throw UsageError("not a date: '" + std::string(text) + "' (expected YYYY-MM-DD)");
}

// Writes by length into stdout's buffer and does not flush; a caller whose reader waits for each
// line has to flush itself, as entryCommand does.
void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Options and dates may come in any order, but the first date is FROM and the second is TO.
// Everything is checked before the first write, so bad input leaves stdout empty.
int scheduleCommand(std::span<const std::string_view> args) {
  std::vector<std::string_view> dates;
  auto format = text::Format::tabs;
  OptionReader options("schedule", args);
  while (options.next()) {
    if (options.is("--json")) {
      options.flag();
      format = text::Format::json;
    } else if (options.isWord()) {
      dates.push_back(options.name());
    } else {
      options.unknown();
    }
  }
  // Counted after the loop rather than inside it, so the message can give the full number of dates
  // received.
  if (dates.size() != 2)
    throw UsageError("schedule needs FROM and TO (YYYY-MM-DD), got " + std::to_string(dates.size()) + " dates");
  const CivilDate from = dateArg(dates[0]);
  const CivilDate to = dateArg(dates[1]);
  // Compared as day numbers. Equal dates pass and give a schedule of one day.
  if (vork::cal::daysFromCivil(from) > vork::cal::daysFromCivil(to))
    throw UsageError("FROM '" + std::string(dates[0]) + "' is after TO '" + std::string(dates[1]) + "'");

  // Written a year at a time, so that two centuries never sit in memory at once.
  std::string chunk;
  // Each round covers up to 366 days, both ends included, and the next starts on the day after.
  // From 2024-01-01 to 2025-03-10 the first chunk ends on 2024-12-31 and the second runs from
  // 2025-01-01 to 2025-03-10. The step must stay one more than the 365 added below, or days would
  // repeat or go missing.
  for (std::int64_t day = vork::cal::daysFromCivil(from), last = vork::cal::daysFromCivil(to); day <= last;
       day += 366) {
    const std::int64_t chunkLast = std::min(last, day + 365);
    // appendSchedule adds to the string, so without this the earlier chunks would be printed
    // again. Clearing instead of making a new string lets the buffer be reused.
    chunk.clear();
    text::appendSchedule(chunk, vork::cal::civilFromDays(day), vork::cal::civilFromDays(chunkLast), format);
    writeOut(chunk);
  }
  return 0;
}

// Each --at adds a moment; they are answered in the order given and duplicates are kept. All are
// parsed before any entry is printed, so a bad second moment means no output for the first.
int entryCommand(const Configuration& config, std::span<const std::string_view> args) {
  std::vector<Moment> moments;
  bool json = false;
  OptionReader options("entry", args);
  while (options.next()) {
    if (options.is("--json")) {
      json = options.flag();
    } else if (options.is("--at")) {
      moments.push_back(momentArg(options.value()));
    } else {
      options.unknown();
    }
  }
  // The clock is read once, and floor rounds down to the millisecond, also for times before 1970,
  // where a plain duration_cast would round up towards zero.
  if (moments.empty())
    moments.push_back(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
  for (const Moment m : moments) {
    const ShiftEntry entry = makeShiftEntry(m, config.provider.lunarSource());
    writeOut((json ? text::json(entry) : text::line(entry)) + "\n");
    // Stdout is fully buffered when it is a pipe; flushing here lets a reader have each entry as
    // soon as it is made.
    std::fflush(stdout);
  }
  return 0;
}

// For commands whose only option is --json: whether it was given.
bool jsonFlagOnly(std::string_view command, std::span<const std::string_view> args) {
  OptionReader options(command, args);
  bool json = false;
  while (options.next()) {
    if (options.is("--json")) {
      json = options.flag();
    } else {
      options.unknown();
    }
  }
  return json;
}

Family familyArg(std::string_view text) {
  if (auto f = vork::timeline::familyFromShortName(text)) return *f;
  throw UsageError("not a family: '" + std::string(text) + "' (expected small or medium)");
}

// Only these exact one-character texts pass, so '02' and '1.5' are refused. The digit's distance
// from '0' is its value: '2' - '0' is 2.
int scaleArg(std::string_view text) {
  if (text == "1" || text == "2" || text == "3") return text[0] - '0';
  throw UsageError("not a scale: '" + std::string(text) + "' (expected 1, 2 or 3)");
}

int infoCommand(const Configuration& config, std::span<const std::string_view> args) {
  const bool json = jsonFlagOnly("info", args);
  std::vector<std::string> families;
  for (const Family f : config.families) families.emplace_back(vork::timeline::familyName(f));
  if (json) {
    // ordered_json keeps the keys in the order written here, where the plain json type would sort
    // them by name. A list whose items are all pairs starting with a string becomes an object.
    const nlohmann::ordered_json j = {{"kind", config.kind},
                                      {"displayName", config.displayName},
                                      {"description", config.description},
                                      {"families", families}};
    writeOut(j.dump() + "\n");
    return 0;
  }
  std::string text = "kind: " + config.kind + "\ndisplayName: " + config.displayName +
                     "\ndescription: " + config.description + "\nfamilies:";
  for (const auto& f : families) text += " " + f;
  writeOut(text + "\n");
  return 0;
}

// There is no family option here: the timeline is always requested for the small family.
int timelineCommand(const Configuration& config, std::span<const std::string_view> args) {
  const bool json = jsonFlagOnly("timeline", args);
  const auto timeline = vork::timeline::timelineOf(config.provider, Context::forFamily(Family::systemSmall));
  const std::string reload = vork::cal::formatMomentUTC(timeline.policy.after);
  std::string out;
  if (json) {
    // Each entry exactly as `entry --json` prints it.
    out = "{\"entries\":[";
    // Each text::json result is already finished JSON, so the array is joined by hand instead of
    // being parsed and dumped again. Entries A and B give [A,B]; no entries give [].
    for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
      if (i > 0) out += ',';
      out += text::json(timeline.entries[i]);
    }
    out += "],\"reload\":\"" + reload + "\"}\n";
  } else {
    for (const auto& e : timeline.entries) out += text::line(e) + "\n";
    out += "reload after " + reload + "\n";
  }
  writeOut(out);
  return 0;
}

// Which of the provider's answers a render draws.
enum class Request { timeline, placeholder, snapshot };

// Works in stages: read the options, check them, choose the entry, draw it, encode it, write it.
// The output file is touched only in the last stage, so a failure before that leaves an existing
// file alone.
int renderCommand(const Configuration& config, std::span<const std::string_view> args) {
  OptionReader options("render", args);
  std::optional<Family> family;
  int scale = 1;
  std::optional<Moment> at;
  // Stays empty until a flag is seen, which tells 'nothing asked' from a choice already made. That
  // lets the same flag be repeated while the two different ones together are refused.
  std::optional<Request> request;
  std::optional<std::string> output;
  while (options.next()) {
    const std::string_view name = options.name();
    if (name == "--family") {
      family = familyArg(options.value());
    } else if (name == "--scale") {
      scale = scaleArg(options.value());
    } else if (name == "--at") {
      at = momentArg(options.value());
    } else if (name == "--placeholder" || name == "--snapshot") {
      options.flag();
      const Request r = name == "--placeholder" ? Request::placeholder : Request::snapshot;
      if (request && *request != r) throw UsageError("--placeholder and --snapshot exclude each other");
      request = r;
    } else if (name == "--output") {
      output = std::string(options.value());
    } else {
      options.unknown();
    }
  }
  if (!family) throw UsageError("render needs --family small|medium");
  if (!output) throw UsageError("render needs --output FILE.png");

  // A moment given on the command line stands in for the clock.
  ShiftProvider provider = config.provider;
  // Only the local copy of the provider gets the fixed clock; the shared configuration keeps its
  // own. The moment is captured by value, so the clock does not refer back to this function's
  // variables.
  if (at) provider = provider.withClock([m = *at] { return m; });
  // An empty optional never equals a value, so a render without either flag gets Preview::no, as a
  // placeholder does; only --snapshot asks for a preview.
  const Context context = Context::forFamily(
      *family, request == Request::snapshot ? vork::timeline::Preview::yes : vork::timeline::Preview::no);
  ShiftEntry entry;
  // With neither flag given, the card shows what a real timeline would start with.
  switch (request.value_or(Request::timeline)) {
    case Request::timeline:
      // Needs a timeline with at least one entry, as front() on an empty vector is undefined.
      // Later entries are not drawn.
      entry = vork::timeline::timelineOf(provider, context).entries.front();
      break;
    case Request::placeholder:
      entry = provider.placeholder(context);
      break;
    case Request::snapshot:
      entry = vork::timeline::snapshotOf(provider, context);
      break;
  }

  const vork::cardview::View card = config.content(entry).body();
  const vork::Size size = context.displaySize;
  const vork::cardview::Renderer renderer;
  // The card is laid out at the family's size in points, and scale sets the pixels per point: 100
  // points at scale 2 are 200 pixels.
  const auto drawing = renderer.draw(card, {size.width, size.height}, scale);
  const auto png = vork::cardview::encodePng(drawing.bitmap);
  if (!png) {
    std::fprintf(stderr, "%s: cannot encode the card as PNG; %s is left as it was\n", kProgram.data(), output->c_str());
    return 1;
  }
  // A result that tests true carries the error message; an empty one means the file was written.
  if (auto error = writeFileAtomically(*output, *png)) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), error->c_str());
    return 1;
  }
  return 0;
}

// The live card runs in its own program beside this one, which alone links GTK: loading GTK
// costs every other command several megabytes and start-up time for nothing.
constexpr std::string_view kLiveProgram = "VORKWidgetShow";

// The options go through as given: the live program reads them, and says what is wrong with them.
int showCommand(std::span<const std::string_view> args) {
  // The link names the running executable itself, so the live program is found beside it whatever
  // the current directory or the name this one was started by.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string live = (ec ? std::filesystem::path(kLiveProgram) : self.parent_path() / kLiveProgram).string();
  // execv needs NUL-terminated strings, which a string_view does not promise, hence the copies.
  // The argv array points into these strings, so they must stay unchanged until the call.
  const std::vector<std::string> given(args.begin(), args.end());
  // The live program gets the same shape of command line as this one: 'show --desktop' arrives as
  // its own path, 'show', '--desktop'.
  std::vector<const char*> argv{live.c_str(), "show"};
  for (const auto& a : given) argv.push_back(a.c_str());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  // A successful execv discards this process's memory, including any stdio output still buffered,
  // so all output streams are flushed first.
  std::fflush(nullptr);
  ::execv(live.c_str(), const_cast<char* const*>(argv.data()));
  // Reached only when execv failed, since on success it does not return.
  std::fprintf(stderr, "%s: cannot start %s: %s\n", kProgram.data(), live.c_str(), std::strerror(errno));
  return 1;
}

// The lambdas hold config by reference, so the table must not outlive it. Handlers that need no
// configuration are entered directly or without a capture.
std::vector<Command> commands(const Configuration& config) {
  using Args = std::span<const std::string_view>;
  // The order here is the order in the help text. Each name must be unique, because the lookup
  // takes the first match.
  return {
      {"schedule", "schedule FROM TO [--json]      one line per Shanghai day, FROM..TO inclusive (YYYY-MM-DD)",
       scheduleCommand},
      {"calendar",
       "calendar [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--crew 甲班|丙班|乙班] [--output FILE.ics]\n"
       "                                 the rotation as an iCalendar file, one all-day event per Shanghai day\n"
       "                                 (default: from the previous month to twelve months ahead;\n"
       "                                 --from alone: through the 13th month after its own)",
       [](Args a) { return calendarCommand(a); }},
      {"entry", "entry [--at MOMENT]... [--json] the widget's entry for each moment (default: now)",
       [&config](Args a) { return entryCommand(config, a); }},
      {"info", "info [--json]                  the widget as the gallery shows it: kind, name, description, families",
       [&config](Args a) { return infoCommand(config, a); }},
      {"timeline", "timeline [--json]              a timeline requested now: its entry and when to ask again",
       [&config](Args a) { return timelineCommand(config, a); }},
      {"render",
       "render --family small|medium [--scale 1|2|3] [--at MOMENT] [--placeholder|--snapshot] --output FILE.png\n"
       "                                 the card as a PNG of the family's size in points × scale",
       [&config](Args a) { return renderCommand(config, a); }},
      {"bar",
       "bar [--format waybar|i3blocks|plain] [--crew 甲班|丙班|乙班] [--once] [--at MOMENT]\n"
       "                                 a status-bar module: a line now, at every Shanghai midnight and\n"
       "                                 reload moment, and on SIGUSR1 (or a bar's SIGRTMIN+N signal)",
       [&config](Args a) { return barCommand(config, a); }},
      {"remind",
       "remind --crew 甲班|丙班|乙班 [--day today|tomorrow] [--time HH:MM] [--at MOMENT] [--dry-run]\n"
       "                                 a desktop notification when that crew is on duty that day:\n"
       "                                 tomorrow from --time (20:00) on, today before it\n"
       "  VORKWidget remind enable --crew 甲班|丙班|乙班 [--time HH:MM] | disable | status\n"
       "                                 the daily systemd user timer that sends it (Shanghai time)",
       [&config](Args a) { return remindCommand(config, a); }},
      {"show",
       "show [--family small|medium] [--desktop] [--position X,Y]\n"
       "                                 the live card in a window; Escape closes it (needs a display);\n"
       "                                 --desktop keeps it below other windows, on every workspace",
       showCommand},
      {"autostart", "autostart on|off|status        the desktop card at login: its XDG autostart entry",
       [&config](Args a) { return autostartCommand(config, a); }},
  };
}

void printHelp(const std::vector<Command>& commands, std::FILE* to) {
  std::string text =
      std::string(kProgram) + " — today's crew, weekday, date and lunar label, in Shanghai time\n\nUsage:\n";
  // The program name is put before a synopsis's first line only, so further lines inside a
  // synopsis bring their own indentation and, where they show another command form, the program
  // name too.
  for (const auto& c : commands) text += "  " + std::string(kProgram) + " " + std::string(c.synopsis) + "\n";
  text += "  " + std::string(kProgram) + " --help\n\n";
  text +=
      "MOMENT: ISO 8601 with Z or an offset (2022-03-06T16:00:00Z, 2022-03-07T00:00:00+08:00),\n"
      "        or @ followed by Unix seconds (@1646582400).\n"
      "Bad input exits with status 2.\n";
  std::fputs(text.c_str(), to);
}

}  // namespace

// Returns the process's exit status. Only UsageError is caught, so any other exception passes on
// to the caller.
int runCommandLine(const Configuration& config, int argc, char** argv) {
  const std::vector<std::string_view> args = argumentsOf(argc, argv);
  const std::vector<Command> table = commands(config);
  try {
    // Must come first, as the lines below read args[0]. Running with no arguments is thus an error
    // with status 2, while asking for help succeeds.
    if (args.empty()) throw UsageError("no command given (try --help)");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      printHelp(table, stdout);
      return 0;
    }
    for (const auto& c : table) {
      if (c.name != args[0]) continue;
      // Everything after the command's name; empty when the name stands alone.
      const std::span<const std::string_view> rest(args.begin() + 1, args.end());
      // Checked before the handler runs, so asking a command for help has none of its effects and
      // cannot fail on its other options.
      if (asksForHelp(rest)) {
        // The precision bounds the print to the view's length, so the synopsis need not end in a
        // NUL; printf wants it as an int.
        std::printf("Usage: %s %.*s\n", kProgram.data(), static_cast<int>(c.synopsis.size()), c.synopsis.data());
        return 0;
      }
      return c.run(rest);
    }
    // Names must match in full, so 'time' does not stand for 'timeline' and ends up here.
    throw UsageError("unknown command '" + std::string(args[0]) + "' (try --help)");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), e.what());
    return 2;
  }
}

}  // namespace vork::widget
