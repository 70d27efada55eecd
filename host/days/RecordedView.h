#pragma once

#include <optional>

#include "host/days/DayLoop.h"
#include "host/status/SurfaceRecord.h"

namespace vork::host {

// A surface's view as the loop drives it, with what went wrong kept in the surface's record (and
// its line on stderr, once per reason): the view itself still shows nothing of a failure.
class RecordedView final : public DayView {
 public:
  RecordedView(DayView& view, SurfaceRecord& record, DayWorld& world) : view_(view), record_(record), world_(world) {}

  bool show(const ShiftEntry& today, ShowWhen when) override { return view_.show(today, when); }
  std::optional<vork::cal::Moment> nextChange(vork::cal::Moment now) const override { return view_.nextChange(now); }
  void failed(const vork::Error& reason) override {
    record_.noteFailure(reason, world_.now());
    view_.failed(reason);
  }
  void recovered() override {
    record_.noteRecovered(world_.now());
    view_.recovered();
  }

 private:
  DayView& view_;
  SurfaceRecord& record_;
  DayWorld& world_;
};

}  // namespace vork::host
