#pragma once

// Owning pointers for the C handles of the libraries we build on: GObject and other GLib types,
// Cairo and Pango, and file descriptors. One rule at every call site: a handle is owned by one of
// these from the moment it exists.
//
// - Ref<T>: a counted reference (GObject, cairo_t, cairo_surface_t). Whether a raw pointer's
//   reference is taken over or a new one is added is spelled where it happens: adopt() for a
//   reference we were handed (a *_new or *_create result; a floating GObject reference is sunk),
//   retain() for a pointer we only borrow.
// - Unique<T>: the single owner of a handle that has a free function (gchar, GError, GBytes, a
//   Pango font description, Cairo font options). Another library's single-owner type joins by
//   specialising FreeTraits in its adapter's .cpp.
// - UniqueFd: the single owner of a file descriptor (in its own header, base/UniqueFd.h, for
//   code that needs nothing else from here).
//
// Only adapters include this header; the headers they export show none of these types.

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>
#include <utility>

#include "base/UniqueFd.h"

namespace vork {

// How a counted handle is shared and let go. Every GObject type uses the primary template;
// other counted types specialise it.
template <class T>
struct RefTraits {
  static void ref(T* p) { g_object_ref(p); }
  static void unref(T* p) { g_object_unref(p); }
  static void sinkFloating(T* p) {
    if (g_object_is_floating(p)) g_object_ref_sink(p);
  }
};
template <>
struct RefTraits<cairo_t> {
  static void ref(cairo_t* p) { cairo_reference(p); }
  static void unref(cairo_t* p) { cairo_destroy(p); }
  static void sinkFloating(cairo_t*) {}
};
template <>
struct RefTraits<cairo_surface_t> {
  static void ref(cairo_surface_t* p) { cairo_surface_reference(p); }
  static void unref(cairo_surface_t* p) { cairo_surface_destroy(p); }
  static void sinkFloating(cairo_surface_t*) {}
};

template <class T>
class Ref {
 public:
  Ref() = default;
  [[nodiscard]] static Ref adopt(T* p) {
    if (p) RefTraits<T>::sinkFloating(p);
    return Ref(p);
  }
  [[nodiscard]] static Ref retain(T* p) {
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
  void reset() { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// The free function of each single-owner type.
template <class T>
struct FreeTraits;
template <>
struct FreeTraits<char> {
  static void free(char* p) { g_free(p); }
};
template <>
struct FreeTraits<GError> {
  static void free(GError* p) { g_error_free(p); }
};
template <>
struct FreeTraits<GBytes> {
  static void free(GBytes* p) { g_bytes_unref(p); }
};
template <>
struct FreeTraits<GVariant> {
  static void free(GVariant* p) { g_variant_unref(p); }
};
template <>
struct FreeTraits<GUri> {
  static void free(GUri* p) { g_uri_unref(p); }
};
template <>
struct FreeTraits<GKeyFile> {
  static void free(GKeyFile* p) { g_key_file_unref(p); }
};
template <>
struct FreeTraits<PangoFontDescription> {
  static void free(PangoFontDescription* p) { pango_font_description_free(p); }
};
template <>
struct FreeTraits<cairo_font_options_t> {
  static void free(cairo_font_options_t* p) { cairo_font_options_destroy(p); }
};

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { FreeTraits<T>::free(p); }
};
template <class T>
using Unique = std::unique_ptr<T, FreeDeleter<T>>;

// Takes over a handle the caller was given; an empty Unique for nullptr.
template <class T>
[[nodiscard]] Unique<T> adoptUnique(T* p) {
  return Unique<T>(p);
}

}  // namespace vork
