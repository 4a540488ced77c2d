#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// mozjpeg with the program's one option set (progressive, optimised Huffman, YCbCr, quant table 3,
// one trellis loop, 4:2:0). `quality` must already be clamped to 1..100; alpha is ignored.
// Pure function; safe on any thread.
Expected<Bytes> encodeJpeg(const Pixels& pixels, int quality);

}  // namespace mqdz
