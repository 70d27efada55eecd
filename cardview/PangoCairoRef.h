#pragma once

// Owning pointers for the Cairo and Pango objects of the renderer. Private to cardview's .cpp
// files: the public headers show none of these types.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <utility>

namespace vork::cardview::detail {

template <class T>
struct RefTraits;

template <>
struct RefTraits<cairo_t> {
  static void ref(cairo_t* p) { cairo_reference(p); }
  static void unref(cairo_t* p) { cairo_destroy(p); }
};
template <>
struct RefTraits<cairo_surface_t> {
  static void ref(cairo_surface_t* p) { cairo_surface_reference(p); }
  static void unref(cairo_surface_t* p) { cairo_surface_destroy(p); }
};

// Every Pango object we hold is a GObject.
struct GObjectTraits {
  static void ref(void* p) { g_object_ref(p); }
  static void unref(void* p) { g_object_unref(p); }
};
template <>
struct RefTraits<PangoFontMap> : GObjectTraits {};
template <>
struct RefTraits<PangoContext> : GObjectTraits {};
template <>
struct RefTraits<PangoLayout> : GObjectTraits {};

// A counted reference. `adopt` takes over a reference the caller was given (a *_new or *_create
// result); `retain` adds one of its own to an object someone else keeps.
template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* p) { return Ref(p); }
  static Ref retain(T* p) {
    if (p) RefTraits<T>::ref(p);
    return Ref(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) RefTraits<T>::ref(p_);
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) RefTraits<T>::unref(p_);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

struct FontOptionsFree {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, FontOptionsFree>;

}  // namespace vork::cardview::detail
