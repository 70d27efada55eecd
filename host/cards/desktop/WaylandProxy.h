#pragma once

#include <memory>

#include <wayland-client-core.h>

namespace vork::host {

// The single owner of a Wayland object of ours: `Destroy` is its request that ends it (destroy,
// release) or the plain proxy destroy of an object whose interface has none.
template <class T, void (*Destroy)(T*)>
using WlOwned = std::unique_ptr<T, decltype([](T* p) { Destroy(p); })>;

}  // namespace vork::host
