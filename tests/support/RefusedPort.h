#pragma once

#include <string>

#include "base/UniqueFd.h"

namespace vork::testing {

// A port on 127.0.0.1 where connections are refused. The socket is bound and never listens, and
// it is held until the object goes, so nothing else can take the port in the meantime.
class RefusedPort {
 public:
  RefusedPort();  // throws std::runtime_error when no port can be bound
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  UniqueFd socket_;
  int port_ = 0;
};

}  // namespace vork::testing
