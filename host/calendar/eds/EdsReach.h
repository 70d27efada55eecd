#pragma once

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/Error.h"
#include "base/Handles.h"

// Reaching evolution-data-server from a program that runs no main loop of its own: within a time
// bound, on a main context of the call's own, with its answers mapped to our errors. Internal to
// the EDS adapter (EdsSource.cpp); nothing outside host/calendar/eds includes it.
namespace vork::host::eds {

// The bound on one operation of ours with EDS, however many calls it takes. EDS starts its
// registry and its calendar factory on demand, some seconds each on a slow machine; one that
// hangs starting must not hang the widget's command.
inline constexpr std::chrono::seconds kEdsCallLimit{25};

// A GCancellable that cancels itself when the limit passes: handed to every EDS call of one
// operation. A thread of its own does the cancelling, since the sync calls block this one.
class Deadline {
 public:
  explicit Deadline(std::chrono::seconds limit = kEdsCallLimit);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool passed() const { return g_cancellable_is_cancelled(cancellable_.get()); }
  std::chrono::seconds limit() const { return limit_; }

 private:
  std::chrono::seconds limit_;
  Ref<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watcher_;
};

// A main context of our own, the thread's default while the object lives: EDS's objects deliver
// their signals to the context they were made on, which this keeps away from the caller's.
class OwnMainContext {
 public:
  OwnMainContext();
  ~OwnMainContext();
  OwnMainContext(const OwnMainContext&) = delete;
  OwnMainContext& operator=(const OwnMainContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

// The GError out-parameter of one C call after another: each call gets it empty, as GLib wants,
// and the last one is freed with the object.
class CallError {
 public:
  CallError() = default;
  ~CallError() { clear(); }
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  GError** out() {
    clear();
    return &error_;
  }
  const GError* get() const { return error_; }

 private:
  void clear() {
    if (error_) g_error_free(error_);
    error_ = nullptr;
  }
  GError* error_ = nullptr;
};

// An error of EDS's (a GError) as ours: `what` failed, and why; a call that the deadline cut off
// says that EDS did not answer in time.
Error edsError(std::string_view what, const GError* error, const Deadline& deadline);

// The session bus's source registry, started first when it does not run (by a call of ours, which
// the deadline ends). An error when there is no session bus, or when EDS is neither running on it
// nor installed for it to start: "evolution-data-server is not running on the session bus and
// cannot be started: …".
Result<Ref<ESourceRegistry>> openRegistry(const Deadline& deadline);

// The calendar factory's client of `source`, opened; the factory started first as the registry is.
Result<Ref<ECalClient>> openCalendar(ESource* source, const Deadline& deadline);

}  // namespace vork::host::eds
