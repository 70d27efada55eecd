#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "host/days/DayLoop.h"
#include "widget/Crew.h"

namespace vork::host {

// The tray item as the day loop's view: its icon, texts, status and menu follow the day shown, the
// crew the user belongs to and the reminder; the menu's actions run here. Requests that change
// what it shows (a crew chosen, the reminder set) reach the loop as a refresh signal to this
// process, and 退出 as SIGTERM: the loop hears both where it hears every signal.
class TrayView final : public DayView {
 public:
  struct Setup {
    std::optional<widget::Crew> crew;  // --crew; nothing: the remembered one
    std::filesystem::path program;     // this program, for the card and the reminder
    // Where what goes wrong in the tray is kept (the surface's record, which says it on stderr);
    // reportError's line when empty.
    std::function<void(const Error&)> failed;
  };

  // Puts the item and its menu on the session bus; an error when there is no bus.
  static Result<std::unique_ptr<TrayView>> create(Setup setup);
  ~TrayView() override;
  TrayView(const TrayView&) = delete;
  TrayView& operator=(const TrayView&) = delete;

  bool show(const ShiftEntry& today, ShowWhen when) override;
  std::optional<vork::cal::Moment> nextChange(vork::cal::Moment now) const override;

 private:
  TrayView();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vork::host
