/*
 * Encodes RGBA pixels as lossy WebP in memory and, when there is EXIF to keep, wraps the result in
 * a container that carries it. encodeWebp checks the dimensions, imports the pixels into a libwebp
 * picture and lets the encoder append to a memory writer. The finished bytes are copied out and
 * returned as they are, or passed through withExif, which adds the metadata without encoding
 * again.
 */
#include "engine/encode/webp_encode.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

#include "base/translate.h"
#include "engine/encode/exif_block.h"

namespace mqdz {
namespace {

// Lets the header state the limit without including libwebp; the build stops if the two differ.
static_assert(kWebpMaxSide == WEBP_MAX_DIMENSION);

std::string encodingError(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return _("内存不足");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return _("图片数据过大");
    default:
      return fillIn(_("错误码 %1"), {std::to_string(static_cast<int>(code))});
  }
}

// The picture and the writer's buffer, released on every path.
struct Encoding {
  WebPPicture picture{};
  WebPMemoryWriter writer{};
  // Both are initialised before any use, so the destructor can release them even when importing or
  // encoding fails early.
  Encoding() {
    WebPPictureInit(&picture);
    WebPMemoryWriterInit(&writer);
  }
  ~Encoding() {
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
  // A copy would share the same buffers and free them twice.
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
};

// The mux borrows both inputs (the 0 arguments mean no copy), so image and exif must stay alive
// until it is deleted. Assembly allocates its own output, which is why the mux can go before that
// output is read.
Expected<Bytes> withExif(Bytes image, ByteView exif) {
  WebPMux* mux = WebPMuxNew();
  if (!mux) return fail(_("WebP 编码失败: 内存不足"));
  const WebPData imageData{image.data(), image.size()};
  const WebPData exifData{exif.data(), exif.size()};
  WebPData assembled{};
  WebPDataInit(&assembled);
  const bool ok = WebPMuxSetImage(mux, &imageData, 0) == WEBP_MUX_OK &&
                  WebPMuxSetChunk(mux, "EXIF", &exifData, 0) == WEBP_MUX_OK &&
                  WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) {
    WebPDataClear(&assembled);
    return fail(_("WebP 编码失败: 无法写入 EXIF"));
  }
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

}  // namespace

Expected<Bytes> encodeWebp(const Pixels& pixels, int quality, ByteView exif) {
  if (pixels.width < 1 || pixels.height < 1 ||
      pixels.rgba.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
    return fail(_("WebP 编码失败: 图片尺寸无效"));
  }
  // Checked before the import; at the limit a row takes 16383×4 = 65532 bytes, so the int stride
  // passed there cannot overflow.
  if (pixels.width > kWebpMaxSide || pixels.height > kWebpMaxSide) {
    return fail(fillIn(_("WebP 格式的宽和高最大为 %1 像素，这张图片为 %2×%3"),
                       {std::to_string(kWebpMaxSide), std::to_string(pixels.width),
                        std::to_string(pixels.height)}));
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) return fail(_("WebP 编码失败: 库版本不符"));
  config.quality = static_cast<float>(quality);

  Encoding encoding;
  WebPPicture& picture = encoding.picture;
  picture.width = pixels.width;
  picture.height = pixels.height;
  // The encoder delivers its output in pieces; WebPMemoryWrite appends each to the writer found
  // through custom_ptr.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &encoding.writer;
  // Straight to YUV, as cwebp does for lossy output; the alpha plane is dropped when opaque.
  if (!WebPPictureImportRGBA(&picture, pixels.rgba.data(), pixels.width * 4)) {
    return fail(fillIn(_("WebP 编码失败: %1"), {encodingError(picture.error_code)}));
  }
  if (!WebPEncode(&config, &picture)) {
    return fail(fillIn(_("WebP 编码失败: %1"), {encodingError(picture.error_code)}));
  }
  Bytes out(encoding.writer.mem, encoding.writer.mem + encoding.writer.size);
  const ByteView tiff = tiffBlockOf(exif);
  // Without a TIFF block the encoder's output is already the complete file, so the mux step is
  // skipped.
  if (tiff.empty()) return out;
  return withExif(std::move(out), tiff);
}

}  // namespace mqdz
