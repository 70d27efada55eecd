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

using vork::UsageError;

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
std::map<std::string, std::string> parseOptions(std::string_view command, std::span<const std::string_view> args,
                                                std::initializer_list<std::string_view> known) {
  std::map<std::string, std::string> values;
  vork::OptionReader options(command, args);
  while (options.next()) {
    if (std::find(known.begin(), known.end(), options.name()) == known.end()) options.unknown();
    std::string name(options.name());
    bool seen = values.contains(name);
    options.once(seen);
    values.emplace(std::move(name), std::string(options.value()));
  }
  return values;
}

const std::string& required(const std::map<std::string, std::string>& options, const std::string& name,
                            std::string_view what) {
  const auto it = options.find(name);
  if (it == options.end()) throw UsageError("missing " + name + " " + std::string(what));
  return it->second;
}

YearMonth monthArg(const std::string& name, const std::string& text) {
  const auto ym = vork::site::parseYearMonth(text);
  if (!ym) throw UsageError(name + ": not a month: '" + text + "' (expected YYYY-MM)");
  if (*ym < vork::site::kFirstMonth || *ym > vork::site::kLastMonth)
    throw UsageError(name + ": month " + text + " is outside 1901-01..2100-12, the years the lunar table covers");
  return *ym;
}

int generateCommand(std::span<const std::string_view> args) {
  const auto options = parseOptions("generate", args, {"--from", "--to", "--out"});
  const YearMonth from = monthArg("--from", required(options, "--from", "YYYY-MM"));
  const YearMonth to = monthArg("--to", required(options, "--to", "YYYY-MM"));
  const std::filesystem::path out = required(options, "--out", "DIR");
  if (from > to) throw UsageError("--from " + options.at("--from") + " is after --to " + options.at("--to"));

  const auto result = vork::site::generateMonths(from, to, out);
  if (result.error) {
    std::fprintf(stderr, "vork-site: %s\n", result.error->c_str());
    return 1;
  }
  std::printf("vork-site: wrote %d month document%s to %s\n", result.written, result.written == 1 ? "" : "s",
              (out / "assets/v2/data/lunar").c_str());
  return 0;
}

int portArg(const std::string& text) {
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || port > 65535) throw UsageError("--port: not a port number: '" + text + "'");
    port = port * 10 + (c - '0');
  }
  if (text.empty() || port > 65535) throw UsageError("--port: not a port number: '" + text + "' (0..65535)");
  return port;
}

int serveCommand(std::span<const std::string_view> args) {
  const auto options = parseOptions("serve", args, {"--root", "--port"});
  const std::filesystem::path root = required(options, "--root", "DIR");
  const int port = options.contains("--port") ? portArg(options.at("--port")) : kDefaultPort;

  std::string error;
  std::shared_ptr<const vork::site::SiteFiles> files = vork::site::SiteFiles::open(root, error);
  if (!files) throw UsageError(error);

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

  auto server = vork::site::StaticServer::bind(files, port, error);
  if (!server) {
    std::fprintf(stderr, "vork-site: %s\n", error.c_str());
    return 1;
  }
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
  });

  std::printf("vork-site: serving %s on http://127.0.0.1:%d/ (Ctrl-C stops)\n", files->root().c_str(), server->port());
  std::fflush(stdout);
  const bool ok = server->run();
  // When run() ended on its own, wake the waiter with the signal it waits for.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!ok) {
    std::fprintf(stderr, "vork-site: the server stopped with an error\n");
    return 1;
  }
  std::printf("vork-site: stopped\n");
  return 0;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  const std::vector<std::string_view> args = vork::argumentsOf(argc, argv);
  try {
    if (args.empty()) throw UsageError("no command given (try --help)");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (vork::asksForHelp(rest)) {
      std::fputs(kHelp.data(), stdout);
      return 0;
    }
    if (args[0] == "generate") return generateCommand(rest);
    if (args[0] == "serve") return serveCommand(rest);
    throw UsageError("unknown command '" + std::string(args[0]) + "' (try --help)");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vork-site: %s\n", e.what());
    return 2;
  }
}

}  // namespace vork::site
