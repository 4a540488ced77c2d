#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Whether the bytes start like a JPEG (FF D8 FF). Pure function; any thread.
bool looksLikeJpeg(ByteView bytes);

// A JPEG as a viewer shows it: grey, YCbCr, RGB, CMYK or YCCK turned into sRGB RGBA (through the
// embedded ICC profile when one fits, plain CMYK maths otherwise), EXIF orientation applied.
// Truncated or corrupt entropy data fails rather than coming out grey. Pure function; any thread.
Expected<Pixels> decodeJpegBytes(ByteView bytes);

}  // namespace mqdz
