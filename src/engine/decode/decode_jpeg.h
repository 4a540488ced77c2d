#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Whether the bytes start like a JPEG (FF D8 FF). Pure function; any thread.
bool looksLikeJpeg(ByteView bytes);

// A JPEG as a viewer shows it: grey, YCbCr, RGB, CMYK or YCCK turned into sRGB RGBA (through the
// embedded ICC profile when one fits, plain CMYK maths otherwise), EXIF orientation applied.
// Truncated or corrupt entropy data fails rather than coming out grey. `scaleDenom` 2, 4 or 8
// decodes at that fraction of each side through the decoder's DCT scaling (sides rounded up), far
// cheaper than decoding in full and shrinking; any other value decodes in full. Pure function;
// any thread.
Expected<Pixels> decodeJpegBytes(ByteView bytes, int scaleDenom = 1);

// The size a full decode would show (EXIF orientation applied), read from the header alone.
// Fails like decodeJpegBytes for a header it cannot read or a size it refuses. Pure function;
// any thread.
Expected<Size> readJpegShownSize(ByteView bytes);

}  // namespace mqdz
