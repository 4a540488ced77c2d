#pragma once

#include "bytes.h"
#include "expected.h"
#include "pixels.h"

namespace mqdz {

// Lossless 8-bit RGBA PNG (colour type 6) with libpng's default compression and filters.
Expected<Bytes> encodeRgbaPng(const Pixels& pixels);

}  // namespace mqdz
