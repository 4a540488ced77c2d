#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Whether the bytes start with the 8-byte PNG signature. Pure function; any thread.
bool looksLikePng(ByteView bytes);

// A PNG (an APNG's default image) as RGBA8: palette, grey, 16-bit and tRNS expanded, an iCCP
// profile converted to sRGB. Truncated data or a bad CRC fails. Pure function; any thread.
Expected<Pixels> decodePngBytes(ByteView bytes);

}  // namespace mqdz
