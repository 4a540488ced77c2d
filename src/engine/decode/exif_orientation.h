#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// The geometry of a decoded image: the size gate every decoder passes before it allocates, and
// the EXIF orientation that turns stored pixels into what a viewer shows. Rotation keeps the
// pixel count, so gating the stored size also gates the shown size.

// Refuses a size of 0 or one larger than kMaxPixels, naming the size. Pure function; any thread.
Status checkDecodedSize(std::uint64_t width, std::uint64_t height);

// A zeroed RGBA buffer of width × height once checkDecodedSize accepts the size, or a failure
// when it does not or memory runs out. Pure function; any thread.
Expected<Pixels> allocatePixels(std::uint64_t width, std::uint64_t height);

// The orientation (1..8) in a JPEG APP1 payload ("Exif\0\0" followed by a TIFF block). 1 when
// the payload is not EXIF, is malformed, or holds no valid orientation; never reads outside
// `app1`. Pure function; any thread.
int exifOrientation(ByteView app1);

// `stored` turned the way EXIF orientation `orientation` tells a viewer to show it; 5 to 8 swap
// width and height. Values outside 2..8 return the pixels unchanged. Consumes `stored`; pure
// function; any thread.
Pixels applyOrientation(Pixels stored, int orientation);

}  // namespace mqdz
