#pragma once

#include <memory>
#include <string>

#include "base/Error.h"

namespace vork::site {

class SiteFiles;

// The site's files over HTTP/1.1 on 127.0.0.1, and nowhere else: the stand-in is for one machine.
// Behind this header sits libmicrohttpd; callers see only our own types.
class StaticServer {
 public:
  // Binds 127.0.0.1:port (0: any free port).
  static Result<std::unique_ptr<StaticServer>> bind(std::shared_ptr<const SiteFiles> files, int port);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  int port() const;

  // Serves until stop() is called; an error when the server failed rather than stopped.
  Result<> run();

  // Ends run() from any thread, also one that calls before run() has started; waits for no
  // request to finish beyond the ones in flight.
  void stop();

 private:
  struct Impl;
  explicit StaticServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::site
