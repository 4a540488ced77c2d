#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Lossless 8-bit RGBA PNG (colour type 6) with libpng's default compression and filters.
Expected<Bytes> encodeRgbaPng(const Pixels& pixels);

}  // namespace mqdz
