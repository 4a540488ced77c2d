/*
 * Runs each linked codec once at start, then creates the GIF optimiser if the engine wants one,
 * and stores the outcome in the codecs record. The checks share one probe pixel and keep nothing
 * they make; the optimiser is the only instance that outlives the preparation.
 */
#include "engine/pipeline/engine_codecs.h"

#include <libimagequant.h>

#include "base/translate.h"
#include "engine/decode/decode_pixels.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/encode/png_encode.h"
#include "engine/encode/webp_encode.h"

namespace mqdz {
namespace {

// One pixel through each codec: a library that links but cannot work fails here, at start,
// rather than on the user's first image.
const Pixels& probePixel() {
  static const Pixels kPixel{1, 1, Bytes{40, 120, 200, 255}};
  return kPixel;
}

Status checkJpegEncoder() {
  auto jpeg = encodeJpeg(probePixel(), 70);
  if (!jpeg) return fail(_("JPEG 编码器初始化失败: ") + jpeg.error());
  return okStatus();
}

Status checkPngCodec() {
  auto png = encodeRgbaPng(probePixel());
  if (!png) return fail(_("PNG 编解码器初始化失败: ") + png.error());
  // The decoder reads the encoder's own output, and the pixel must come back byte for byte, which
  // a lossless format allows.
  auto back = decodePng(*png);
  if (!back) return fail(_("PNG 编解码器初始化失败: ") + back.error());
  if (back->rgba != probePixel().rgba) return fail(_("PNG 编解码器初始化失败"));
  return okStatus();
}

Status checkWebpEncoder() {
  auto webp = encodeWebp(probePixel(), 75);
  if (!webp) return fail(fillIn(_("WebP 编码器初始化失败: %1"), {webp.error()}));
  return okStatus();
}

Status checkQuantiser() {
  liq_attr* attr = liq_attr_create();
  if (!attr) return fail(_("调色板量化器初始化失败"));
  const liq_error speed = liq_set_speed(attr, 3);
  // Destroyed before the result is examined, so that success and failure both free it.
  liq_attr_destroy(attr);
  if (speed != LIQ_OK) return fail(_("调色板量化器初始化失败"));
  return okStatus();
}

Status prepare(EngineCodecs& codecs) {
  // The first failure ends the run, so codecs.gif stays unset unless all four checks pass.
  for (Status (*check)() : {checkJpegEncoder, checkPngCodec, checkQuantiser, checkWebpEncoder}) {
    if (Status s = check(); !s) return s;
  }
  if (!codecs.withGifOptimiser) return okStatus();
  auto gif = GifOptimiser::create();
  if (!gif) return gif.failure();
  codecs.gif = std::move(gif).value();
  return okStatus();
}

}  // namespace

Status initEngine(EngineCodecs& codecs) {
  // Tested and filled without a lock, which relies on one thread owning the record.
  if (!codecs.outcome) codecs.outcome = prepare(codecs);
  return *codecs.outcome;
}

}  // namespace mqdz
