#include "host/tray/TrayCard.h"

#include <signal.h>

#include <optional>
#include <string>

#include "host/cards/CardInstance.h"

namespace vork::host {
namespace {

std::filesystem::path displaysCardFile() {
  if (const auto key = cardDisplayKey()) return cardInstanceFile(*key);
  return {};
}

}  // namespace

TrayCard::TrayCard(std::filesystem::path program, Handlers handlers)
    : watch_(displaysCardFile(), handlers.changed, handlers.unwatched),
      launch_(std::move(program), CardLaunch::Handlers{.ended = handlers.changed, .failed = handlers.failed}) {}

// A card whose pidfd cannot be had still holds the display's file: it runs.
bool TrayCard::running() const {
  const auto holder = watch_.holder();
  return !holder || !std::holds_alternative<NoProcess>(*holder) || launch_.running();
}

void TrayCard::toggle() {
  if (const auto holder = watch_.holder(); holder && std::holds_alternative<RunningProcess>(*holder)) {
    // It closes on SIGTERM; its end comes back through its pidfd.
    ::kill(std::get<RunningProcess>(*holder).pid, SIGTERM);
    return;
  }
  if (launch_.running()) {
    // Started, and not yet running: one that cannot take its display ends on its own.
    launch_.stop();
    return;
  }
  launch_.start();
}

}  // namespace vork::host
