/*
 * Hands encoded bytes to the JPEG, PNG or GIF decoder whose signature they start with, and turns a
 * std::bad_alloc escaping that decoder into an ordinary failure.
 */
#include "engine/decode/decode_pixels.h"

#include <new>

#include "base/translate.h"
#include "engine/decode/decode_gif.h"
#include "engine/decode/decode_jpeg.h"
#include "engine/decode/decode_png.h"

namespace mqdz {

namespace {

constexpr const char* kNoMemory = N_("内存不足，无法解码图片");

}  // namespace

Expected<Pixels> decodeToPixels(ByteView bytes) {
  if (bytes.empty()) return fail(_("图片文件为空"));
  try {
    if (looksLikeJpeg(bytes)) return decodeJpegBytes(bytes);
    if (looksLikePng(bytes)) return decodePngBytes(bytes);
    if (looksLikeGif(bytes)) return decodeGifBytes(bytes);
  } catch (const std::bad_alloc&) {
    return fail(_(kNoMemory));
  }
  return fail(_("无法识别的图片格式"));
}

Expected<Pixels> decodePng(ByteView bytes) {
  try {
    // decodePngBytes checks the signature itself, so JPEG, GIF or empty input fails there.
    return decodePngBytes(bytes);
  } catch (const std::bad_alloc&) {
    return fail(_(kNoMemory));
  }
}

}  // namespace mqdz
