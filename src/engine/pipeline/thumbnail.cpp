/*
 * Makes a small copy of an image together with its full shown size. JPEGs are decoded already
 * reduced and other formats in full; shrink then cuts an overlong side and scales to the exact
 * size.
 */
#include "engine/pipeline/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "engine/decode/decode_jpeg.h"
#include "engine/decode/decode_pixels.h"
#include "engine/geometry/raster_draw.h"

namespace mqdz {
namespace {

constexpr int kLongestRatio = 4;

// The largest DCT fraction whose output still keeps `edge` on the shorter side.
int jpegScaleFor(Size shown, int edge) {
  const int shorter = std::min(shown.width, shown.height);
  // Tries the strongest reduction first, rounding sides up. With a shorter side of 1000 and edge
  // 200, 8 gives 125, too small, and 4 gives 250, so 4 is chosen.
  for (int denom : {8, 4, 2}) {
    if ((shorter + denom - 1) / denom >= edge) return denom;
  }
  return 1;
}

Expected<Pixels> shrink(Pixels pixels, int edge) {
  const int shorter = std::min(pixels.width, pixels.height);
  if (shorter <= edge) return pixels;
  const double scale = static_cast<double>(edge) / shorter;
  // A panorama keeps its middle: the longer side is cut before shrinking.
  const int keepLong = static_cast<int>(std::ceil(kLongestRatio * edge / scale));
  // For 8000 x 1000 and edge 250 the scale is 0.25 and keepLong 4000; the middle 4000 x 1000 is
  // kept and becomes 1000 x 250.
  Box keep{0, 0, std::min(pixels.width, keepLong), std::min(pixels.height, keepLong)};
  keep.x = (pixels.width - keep.width) / 2;
  keep.y = (pixels.height - keep.height) / 2;
  if (keep.width != pixels.width || keep.height != pixels.height) {
    pixels = cropPixels(pixels, keep);
  }
  const int w = std::max(1, static_cast<int>(std::lround(pixels.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(pixels.height * scale)));
  return resizePixels(pixels, w, h);
}

}  // namespace

Expected<Thumbnail> makeThumbnail(ByteView bytes, int edge) {
  edge = std::max(edge, 1);
  Thumbnail out;
  Expected<Pixels> decoded = fail("");
  if (looksLikeJpeg(bytes)) {
    auto shown = readJpegShownSize(bytes);
    if (!shown) return shown.failure();
    // Read separately because the reduced decode below no longer has the full size.
    out.shown = *shown;
    decoded = decodeJpegBytes(bytes, jpegScaleFor(*shown, edge));
  } else {
    decoded = decodeToPixels(bytes);
    if (decoded) out.shown = Size{decoded->width, decoded->height};
  }
  if (!decoded) return decoded.failure();
  auto shrunk = shrink(std::move(decoded).value(), edge);
  if (!shrunk) return shrunk.failure();
  out.pixels = std::move(shrunk).value();
  return out;
}

}  // namespace mqdz
