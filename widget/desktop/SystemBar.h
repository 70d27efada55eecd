#pragma once

#include <memory>
#include <optional>

#include "calendar/Moment.h"
#include "widget/ShiftProvider.h"
#include "widget/desktop/BarLoop.h"

namespace vork::widget {

// The status-bar module's world on Linux. It sleeps in one poll over a realtime timer with an
// absolute expiry that the kernel cancels when the wall clock is set (timerfd), a signalfd
// (SIGTERM and SIGINT stop it, SIGUSR1 and the real-time signals that bars send ask for a fresh
// line) and stdout (a bar that went away shows as an error there). The provider's answer is made
// in a short-lived child process: a month's download maps libcurl and its TLS stack, which would
// otherwise stay in this long-lived process for good.
class SystemBar final : public BarWorld {
 public:
  // `start`: the moment the bar's clock starts at, running on at real speed; the wall clock
  // without one. Blocks the signals it takes and ignores SIGPIPE for the rest of the process.
  SystemBar(ShiftProvider provider, std::optional<vork::cal::Moment> start);
  ~SystemBar() override;
  SystemBar(const SystemBar&) = delete;
  SystemBar& operator=(const SystemBar&) = delete;

  vork::cal::Moment now() override;
  std::optional<BarUpdate> update() override;
  bool write(const std::string& line) override;
  BarWake sleepUntil(vork::cal::Moment wake) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::widget
