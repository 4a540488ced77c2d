#pragma once

#include "base/expected.h"
#include "engine/geometry/geometry.h"
#include "engine/image/pixels.h"

namespace mqdz {

// The rectangle `box` of `source`, copied unscaled. The box is expected inside the image (crop
// boxes are clamped); any part outside is cut off, so an outside box gives an empty image.
// Pure function; any thread.
Pixels cropPixels(const Pixels& source, const Box& box);

// The whole image scaled to width x height: an antialiasing filter when shrinking, a cubic
// one when enlarging, colour weighted by alpha so transparent pixels add no dark fringe.
// Fails for a size of 0 or less, more than kMaxPixels, a malformed source or when memory runs
// out. Pure function; any thread.
Expected<Pixels> resizePixels(const Pixels& source, int width, int height);

}  // namespace mqdz
