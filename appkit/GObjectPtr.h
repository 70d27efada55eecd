#pragma once

// Owning pointer for GObject instances (widgets, WebKit objects). Whether a raw pointer's
// reference is taken over or a new one is added is spelled at the call site: adopt() for a
// reference we were handed (a *_new() result; floating references are sunk), retain() for a
// pointer we only borrow. Adapter-internal: only .cpp files that already include GLib use it.

#include <glib-object.h>

#include <utility>

namespace vork::appkit {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* p) {
    if (p && g_object_is_floating(p)) g_object_ref_sink(p);
    return GObjectPtr(p);
  }
  static GObjectPtr retain(T* p) {
    if (p) g_object_ref(p);
    return GObjectPtr(p);
  }
  GObjectPtr(const GObjectPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit GObjectPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

}  // namespace vork::appkit
