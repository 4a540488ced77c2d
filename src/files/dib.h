#pragma once

#include "base/bytes.h"
#include "files/rgba64_image.h"

namespace mqdz::files {

// The packed device-independent bitmap the Windows clipboard takes as CF_DIB: a 40-byte
// BITMAPINFOHEADER (little-endian; width W, height -H for top-down rows, 1 plane, 32 bits,
// no compression, image size W*H*4, the rest 0), then the pixels top row first, each as the
// high bytes of its 16-bit colour premultiplied by alpha, in the order blue, green, red,
// alpha. 40 + W*H*4 bytes. Pure; any thread.
Bytes imageToDIB(const Rgba64Image& image);

}  // namespace mqdz::files
