#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "LoopbackServer.h"

namespace vork::testing {

// A count that a test waits on while a server's threads raise it.
class Tally {
 public:
  void add();
  bool waitFor(int count, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A lunar site that sends its month documents a byte every quarter of a second for as long as
// they are taken: never slow enough for curl's low-speed limit, never the end of a body. It counts
// the requests that came and the downloads that were cut off.
class TricklingSite {
 public:
  TricklingSite();

  std::string origin() const { return server_.origin(); }
  bool waitForRequests(int count) { return arrived_.waitFor(count, std::chrono::seconds(20)); }
  bool waitForCutOffs(int count) { return cutOff_.waitFor(count, std::chrono::seconds(10)); }

 private:
  void serve(httplib::Server& server, LoopbackServer& site);

  Tally arrived_;
  Tally cutOff_;
  LoopbackServer server_;
};

}  // namespace vork::testing
