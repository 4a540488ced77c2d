#pragma once

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz {

// Lossy WebP from 8-bit RGBA with libwebp's default settings (those of `cwebp -q quality`); a
// picture with any pixel not fully opaque keeps its alpha, an opaque one is written without.
// `quality` is libwebp's 0..100. `exif`, when not empty, is a JPEG's EXIF APP1 payload; its TIFF
// block goes into an EXIF chunk. Pure function; safe on any thread.
Expected<Bytes> encodeWebp(const Pixels& pixels, int quality, ByteView exif = {});

// The largest width and height a WebP can hold.
inline constexpr int kWebpMaxSide = 16383;

}  // namespace mqdz
