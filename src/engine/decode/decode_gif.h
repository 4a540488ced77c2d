#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Whether the bytes start with "GIF87a" or "GIF89a". Pure function; any thread.
bool looksLikeGif(ByteView bytes);

// The first frame of a GIF drawn at its offset on a transparent canvas of the logical screen
// (the frame's own size when the screen is 0×0), with its transparent colour left transparent.
// Later frames are not read. Pure function; any thread.
Expected<Pixels> decodeGifBytes(ByteView bytes);

}  // namespace mqdz
