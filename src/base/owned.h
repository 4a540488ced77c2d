#pragma once

#include <memory>

namespace mqdz {

// Frees a C library's object with that library's own function (`free`) when its owner goes.
template <auto free>
struct FreeWith {
  template <class T>
  void operator()(T* object) const {
    free(object);
  }
};

// Sole owner of a C library's object of type T, freed with `free`.
template <class T, auto free>
using Owned = std::unique_ptr<T, FreeWith<free>>;

}  // namespace mqdz
