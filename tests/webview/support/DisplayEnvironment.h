#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace vork::testing {

// Everything a WebKit test process needs, set up once per process: a private Xvfb display, and
// HOME and XDG_* pointing into a fresh temporary folder (WebKit and its sandbox write there).
// DBUS_SESSION_BUS_ADDRESS is removed: a stale bus address makes WebKit think it runs inside a
// Flatpak and skip its sandbox. Register it in each test file with
//   const auto* env = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  static const std::filesystem::path& home();  // the temporary HOME of this process

 private:
  int xvfbPid_ = 0;
};

// A private Xvfb display (":N"), for programs that are not tests; stopped by stopXvfb or when
// this process dies.
struct XvfbDisplay {
  int pid = 0;  // 0: Xvfb could not be started
  std::string name;
};
XvfbDisplay startXvfb();
void stopXvfb(const XvfbDisplay& display);

// Runs the main loop until done() holds or the limit passes; tells which.
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Runs the main loop for a while (lets late events arrive).
void runMainLoopFor(std::chrono::milliseconds duration);

// A self-signed certificate for 127.0.0.1 made with the openssl tool, in dir/cert.pem and
// dir/key.pem.
struct SelfSignedCertificate {
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
};
SelfSignedCertificate makeSelfSignedCertificate(const std::filesystem::path& dir);

// A port on 127.0.0.1 where nothing listens (connections are refused).
int closedLoopbackPort();

}  // namespace vork::testing
