#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

// A profile's conversion to sRGB, built once and applied to a picture a band of rows at a time;
// every pixel comes out as convertToSrgb makes it. Owns its lcms transform; one thread at a time.
struct SrgbConversion {
  SampleLayout layout = SampleLayout::kRgba;
  std::shared_ptr<void> transform;           // null for grey, which goes through `grey`
  std::array<std::uint8_t, 256 * 3> grey{};  // RGB of each grey level
};

// The conversion for `profile`, or nothing where convertToSrgb would return false. Pure
// function; any thread.
std::optional<SrgbConversion> prepareSrgbConversion(ByteView profile, SampleLayout layout);

// Converts whole pixels of `samples` (4 bytes each) in place. The thread owning `conversion`.
void applySrgbConversion(const SrgbConversion& conversion, std::span<std::uint8_t> samples);

}  // namespace mqdz
