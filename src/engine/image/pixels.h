#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace mqdz {

// 8-bit RGBA, not premultiplied, rows top to bottom packed without gaps (width * 4 bytes each).
struct Pixels {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

// Larger images are refused before any pixel buffer is allocated: 2^28 pixels is 1 GiB of RGBA.
inline constexpr std::uint64_t kMaxPixels = 268435456;

struct Size {
  int width = 0;
  int height = 0;
};

}  // namespace mqdz
