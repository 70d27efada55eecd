#include "site/Cli.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Options.h"
#include "site/Generate.h"
#include "site/MonthDocument.h"
#include "site/SiteFiles.h"
#include "site/StaticServer.h"

namespace vork::site {
namespace {

constexpr int kDefaultPort = 8417;

constexpr std::string_view kHelp =
    "vork-site — the crew site stand-in: lunar month documents and a static server\n"
    "\n"
    "Usage:\n"
    "  vork-site generate --from YYYY-MM --to YYYY-MM --out DIR\n"
    "      writes DIR/assets/v2/data/lunar/YYYY-MM.json for every month FROM..TO (1901-01..2100-12):\n"
    "      {\"YYYY-MM-DD\": {\"l\": lunar label}, ...}, one member per day\n"
    "  vork-site serve --root DIR [--port N]\n"
    "      serves DIR on http://127.0.0.1:N/ (default port 8417; 0 picks a free one), GET and HEAD\n"
    "      only; \"/\" is DIR/index.html, or a built-in demo home page without one. Ctrl-C stops it.\n"
    "  vork-site --help\n"
    "\n"
    "Bad input exits with status 2, a failure to write or to listen with status 1.\n";

// Each option once; nothing unknown; no positional words.
using Values = std::map<std::string, std::string>;

Result<Values> parseOptions(std::string_view command, std::span<const std::string_view> args,
                            std::initializer_list<std::string_view> known) {
  Values values;
  vork::OptionReader options(command, args);
  while (options.next()) {
    if (std::find(known.begin(), known.end(), options.name()) == known.end()) return fail(options.unknown());
    std::string name(options.name());
    bool seen = values.contains(name);
    TRY(options.once(seen));
    values.emplace(std::move(name), std::string(TRY(options.value())));
  }
  return values;
}

Result<std::string> required(const Values& options, const std::string& name, std::string_view what) {
  const auto it = options.find(name);
  if (it == options.end()) return fail(Error::usage("missing " + name + " " + std::string(what)));
  return it->second;
}

Result<YearMonth> monthArg(const std::string& name, const std::string& text) {
  const auto ym = vork::site::parseYearMonth(text);
  if (!ym) return fail(Error::usage(name + ": not a month: '" + text + "' (expected YYYY-MM)"));
  if (*ym < vork::site::kFirstMonth || *ym > vork::site::kLastMonth)
    return fail(
        Error::usage(name + ": month " + text + " is outside 1901-01..2100-12, the years the lunar table covers"));
  return *ym;
}

Result<> generateCommand(std::span<const std::string_view> args) {
  const auto options = TRY(parseOptions("generate", args, {"--from", "--to", "--out"}));
  const YearMonth from = TRY(monthArg("--from", TRY(required(options, "--from", "YYYY-MM"))));
  const YearMonth to = TRY(monthArg("--to", TRY(required(options, "--to", "YYYY-MM"))));
  const std::filesystem::path out = TRY(required(options, "--out", "DIR"));
  if (from > to) return fail(Error::usage("--from " + options.at("--from") + " is after --to " + options.at("--to")));

  const int written = TRY(vork::site::generateMonths(from, to, out));
  std::printf("vork-site: wrote %d month document%s to %s\n", written, written == 1 ? "" : "s",
              (out / "assets/v2/data/lunar").c_str());
  return {};
}

Result<int> portArg(const std::string& text) {
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || port > 65535) return fail(Error::usage("--port: not a port number: '" + text + "'"));
    port = port * 10 + (c - '0');
  }
  if (text.empty() || port > 65535) return fail(Error::usage("--port: not a port number: '" + text + "' (0..65535)"));
  return port;
}

Result<> serveCommand(std::span<const std::string_view> args) {
  const auto options = TRY(parseOptions("serve", args, {"--root", "--port"}));
  const std::filesystem::path root = TRY(required(options, "--root", "DIR"));
  const int port = options.contains("--port") ? TRY(portArg(options.at("--port"))) : kDefaultPort;

  // A folder that is not there is bad input, as a missing option is.
  auto opened = vork::site::SiteFiles::open(root);
  if (!opened) return fail(Error::usage(opened.error().message()));
  std::shared_ptr<const vork::site::SiteFiles> files = std::move(*opened);

  // SIGINT and SIGTERM are taken by one thread with sigwait, never by a handler, so that stopping
  // is ordinary code. The mask is set before any server thread exists, so all of them inherit it.
  // An ignored signal never reaches sigwait: SIGTERM is always taken back, SIGINT only when not
  // ignored (a shell without job control ignores it for background jobs, and means it).
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Every open connection, idle ones too, takes a descriptor; the usual soft limit of 1024 would
  // cap the server near a thousand clients. The hard limit is the process's to take.
  if (rlimit fds{}; ::getrlimit(RLIMIT_NOFILE, &fds) == 0 && fds.rlim_cur < fds.rlim_max) {
    fds.rlim_cur = fds.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &fds);
  }

  const auto server = TRY(vork::site::StaticServer::bind(files, port));
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
  });

  std::printf("vork-site: serving %s on http://127.0.0.1:%d/ (Ctrl-C stops)\n", files->root().c_str(), server->port());
  std::fflush(stdout);
  const auto served = server->run();
  // When run() ended on its own, wake the waiter with the signal it waits for.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  TRY(served);
  std::printf("vork-site: stopped\n");
  return {};
}

Result<> run(std::span<const std::string_view> args) {
  if (args.empty()) return fail(Error::usage("no command given (try --help)"));
  const std::span<const std::string_view> rest = args.subspan(1);
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help" || vork::asksForHelp(rest)) {
    std::fputs(kHelp.data(), stdout);
    return {};
  }
  if (args[0] == "generate") return generateCommand(rest);
  if (args[0] == "serve") return serveCommand(rest);
  return fail(Error::usage("unknown command '" + std::string(args[0]) + "' (try --help)"));
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  const auto done = run(vork::argumentsOf(argc, argv));
  return done ? 0 : reportError("vork-site", done.error());
}

}  // namespace vork::site
