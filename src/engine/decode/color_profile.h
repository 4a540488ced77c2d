#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace mqdz {

// How decoded samples sit in a buffer of 4 bytes per pixel before their profile is applied.
enum class SampleLayout {
  kGreyRgba,      // RGBA with R = G = B
  kRgba,          // RGBA
  kCmyk,          // ink amounts, 255 = full ink
  kCmykInverted,  // as Photoshop writes CMYK JPEGs: 255 = no ink
};

// Converts `samples` in place to sRGB RGBA8 through the embedded ICC `profile` (alpha is kept;
// CMYK comes out opaque). Returns false and leaves `samples` untouched when the profile does not
// open, does not describe the layout's colour space, or yields no transform: a broken profile is
// ignored, not fatal. Pure function; any thread.
bool convertToSrgb(ByteView profile, SampleLayout layout, std::span<std::uint8_t> samples);

}  // namespace mqdz
