#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// The list's thumbnail of an image, made here so that the window never decodes a full-size
// photo for its list.
struct Thumbnail {
  Size shown;     // the size a full decode shows (EXIF orientation applied)
  Pixels pixels;  // shorter side `edge` (or the image itself when smaller), longer side at most 4x
};

// JPEG decodes at 1/2, 1/4 or 1/8 through DCT scaling, as small as keeps `edge` on the shorter
// side; PNG and GIF (first frame) decode in full and shrink. Fails with the decoders' texts.
// Pure function; any thread.
Expected<Thumbnail> makeThumbnail(ByteView bytes, int edge);

}  // namespace mqdz
