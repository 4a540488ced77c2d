#pragma once

#include <string>

#include "base/bytes.h"
#include "base/expected.h"
#include "engine/image/pixels.h"

namespace mqdz::test {

// What a WebP or AVIF file holds, read back with the format's own reference decoder (libwebp,
// libavif), independent of the encoders under test.
struct DecodedOutput {
  Pixels pixels;  // 8-bit RGBA
  bool hasAlpha = false;
  std::string chroma;  // AVIF: "444", "422", "420" or "400"; WebP: "420"
  Bytes exif;          // the TIFF block of the EXIF chunk or item, empty when none
};

Expected<DecodedOutput> decodeWebpFile(ByteView bytes);
Expected<DecodedOutput> decodeAvifFile(ByteView bytes);

// Peak signal-to-noise ratio in dB of the red, green and blue of `picture` against `reference` of
// the same size, over the pixels that are not fully transparent in `reference` (encoders may
// change the colour under those); 99 when equal, 0 when the sizes differ.
double psnrRgb(const Pixels& reference, const Pixels& picture);

// The largest difference of the mean red, green or blue over the same pixels: a picture whose
// channels were swapped is off by tens of levels even where its PSNR still looks fair.
double largestMeanShift(const Pixels& reference, const Pixels& picture);

// The largest difference of one channel (0 red .. 3 alpha) between two pictures of one size.
int maxChannelDifference(const Pixels& a, const Pixels& b, int channel);

}  // namespace mqdz::test
