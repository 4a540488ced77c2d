#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/encode/avif_library.h"
#include "engine/image/pixels.h"

namespace mqdz {

// How the colour planes are sampled: photos (from JPEG) at half the chroma resolution as their
// source was, PNG graphics and screenshots at full so that coloured edges and text stay sharp.
enum class AvifChroma { Half, Full };

// aom's speed, 0 (slowest) to 10: the slowest at which a 12 MP photo costs no more than twice
// what mozjpeg takes for it on the same machine.
inline constexpr int kAvifSpeed = 8;

// The quantizer (0 best .. 63 worst) for a quality of 0..100: q = round((100 - quality) * 63 /
// 100), so 100 gives 0 (lossless quantizer), 60 gives 25, 0 gives 63. The alpha plane uses the
// same quantizer as the colour planes.
int avifQuantizer(int quality);

// Lossy AVIF from 8-bit RGBA (sRGB, full range, BT.601 matrix) through aom on the calling thread
// alone. A picture with any pixel not fully opaque keeps its alpha, an opaque one is written
// without. `exif`, when not empty, is a JPEG's EXIF APP1 payload; its TIFF block becomes the Exif
// item. Runs on the calling thread.
Expected<Bytes> encodeAvif(const AvifLibrary& lib, const Pixels& pixels, int quality,
                           AvifChroma chroma, ByteView exif = {});

}  // namespace mqdz
