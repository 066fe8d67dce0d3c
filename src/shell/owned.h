// Ownership of a C library's resource by the function that releases it, so no path leaks or frees twice:
// Owned<GError, g_error_free>. Raw pointers stay only for borrowed references.
#pragma once

#include <memory>

namespace zd {

template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace zd
