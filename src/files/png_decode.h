#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "files/rgba64_image.h"

namespace mqdz::files {

// Decodes a complete PNG file into 16-bit RGBA: grey becomes colour, a palette its entries,
// transparency chunks alpha, 8-bit samples v become v * 257, no gamma is applied. Fails with
// libpng's message (for instance "Not a PNG file"), "unexpected end of data" for a cut-off
// file, or "image data too small for its size" when the header promises more pixels than the
// data can hold. Any thread.
Expected<Rgba64Image> decodePng(ByteView bytes);

}  // namespace mqdz::files
