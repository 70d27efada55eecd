#include "TricklingSite.h"

#include <csignal>

namespace vork::testing {

using namespace std::chrono_literals;

void Tally::add() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  changed_.notify_all();
}

bool Tally::waitFor(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
}

TricklingSite::TricklingSite()
    : server_([this](httplib::Server& server, LoopbackServer& site) { serve(server, site); }) {
  // The server writes into connections whose reader has gone.
  std::signal(SIGPIPE, SIG_IGN);
}

void TricklingSite::serve(httplib::Server& server, LoopbackServer& site) {
  server.Get(R"(/assets/v2/data/lunar/[0-9-]+\.json)", [this, &site](const httplib::Request&, httplib::Response& res) {
    arrived_.add();
    // A type the server does not compress: its compressor would hold the bytes back.
    res.set_chunked_content_provider("application/octet-stream", [this, &site](std::size_t, httplib::DataSink& sink) {
      // One byte a quarter of a second after the last; the end once the reader has gone.
      site.stall(250ms);
      if (sink.write(" ", 1)) return true;
      cutOff_.add();
      return false;
    });
  });
}

}  // namespace vork::testing
