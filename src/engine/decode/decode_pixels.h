#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// The engine's raster decoder: JPEG, PNG or the first frame of a GIF, sniffed from the bytes
// (the name is not looked at). The pixels are what a viewer shows: EXIF orientation applied,
// an embedded ICC profile converted to sRGB. Refuses more than kMaxPixels before allocating.
// Pure function; safe on any thread.
Expected<Pixels> decodeToPixels(ByteView bytes);

// PNG only, through libpng, with the same colour handling as decodeToPixels.
Expected<Pixels> decodePng(ByteView bytes);

}  // namespace mqdz
