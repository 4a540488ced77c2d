#pragma once

#include <cstdint>
#include <vector>

namespace mqdz::files {

// Decoded pixels: rows top to bottom, each row left to right, 4 samples per pixel in the
// order red, green, blue, alpha, 16 bits each, colour not premultiplied by alpha.
struct Rgba64Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint16_t> samples;
};

}  // namespace mqdz::files
