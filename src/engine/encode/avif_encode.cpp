/*
 * Turns RGBA pixels into AVIF bytes through the function pointers of an AvifLibrary. encodeAvif
 * describes the colour space on an avifImage, converts the pixels into its YUV planes, attaches
 * the EXIF data, then hands the image to an encoder pinned to one quantizer. Images and encoders
 * are released by unique_ptr deleters that call back into the library, while the output buffer is
 * freed by hand on both the success and the failure path.
 */
#include "engine/encode/avif_encode.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/translate.h"
#include "engine/encode/exif_block.h"

namespace mqdz {
namespace {

bool isOpaque(const Pixels& pixels) {
  for (std::size_t i = 3; i < pixels.rgba.size(); i += 4) {
    if (pixels.rgba[i] != 255) return false;
  }
  return true;
}

std::string resultText(const AvifLibrary& lib, avifResult result) {
  const char* text = lib.resultToString(result);
  return text ? text : std::to_string(static_cast<int>(result));
}

}  // namespace

int avifQuantizer(int quality) {
  const int q = std::clamp(quality, 0, 100);
  // Adding 50 before the integer division rounds to nearest: quality 80 gives (20 * 63 + 50) / 100
  // = 13.
  return ((100 - q) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

Expected<Bytes> encodeAvif(const AvifLibrary& lib, const Pixels& pixels, int quality,
                           AvifChroma chroma, ByteView exif) {
  // The cast comes first so that the byte count is computed in size_t rather than int.
  if (pixels.width < 1 || pixels.height < 1 ||
      pixels.rgba.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
    return fail(_("AVIF 编码失败: 图片尺寸无效"));
  }
  const auto fault = [&](avifResult result) {
    return fail(fillIn(_("AVIF 编码失败: %1"), {resultText(lib, result)}));
  };
  const auto imageDeleter = [&lib](avifImage* image) { lib.imageDestroy(image); };
  std::unique_ptr<avifImage, decltype(imageDeleter)> image(
      lib.imageCreate(
          static_cast<std::uint32_t>(pixels.width), static_cast<std::uint32_t>(pixels.height), 8,
          chroma == AvifChroma::Half ? AVIF_PIXEL_FORMAT_YUV420 : AVIF_PIXEL_FORMAT_YUV444),
      imageDeleter);
  if (!image) return fail(_("AVIF 编码失败: 内存不足"));
  // The decoded pixels are sRGB whatever profile the source carried.
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  // The matrix and range must be set before imageRgbToYuv, which reads them from the image to
  // choose its conversion.
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->yuvRange = AVIF_RANGE_FULL;

  avifRGBImage rgb;
  // Fills in all fields, so the overrides below have to come after it.
  lib.rgbImageSetDefaults(&rgb, image.get());
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  // An opaque picture gets no alpha plane at all.
  rgb.ignoreAlpha = isOpaque(pixels) ? AVIF_TRUE : AVIF_FALSE;
  // libavif only reads the pixels.
  rgb.pixels = const_cast<std::uint8_t*>(pixels.rgba.data());
  rgb.rowBytes = static_cast<std::uint32_t>(pixels.width) * 4;
  if (const avifResult converted = lib.imageRgbToYuv(image.get(), &rgb);
      converted != AVIF_RESULT_OK) {
    return fault(converted);
  }
  const ByteView tiff = tiffBlockOf(exif);
  if (!tiff.empty()) lib.imageSetMetadataExif(image.get(), tiff.data(), tiff.size());

  const auto encoderDeleter = [&lib](avifEncoder* encoder) { lib.encoderDestroy(encoder); };
  std::unique_ptr<avifEncoder, decltype(encoderDeleter)> encoder(lib.encoderCreate(),
                                                                 encoderDeleter);
  if (!encoder) return fail(_("AVIF 编码失败: 内存不足"));
  encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
  // The pool runs one task per engine; more threads would only compete with the other engine.
  encoder->maxThreads = 1;
  encoder->speed = kAvifSpeed;
  const int q = avifQuantizer(quality);
  // Equal minimum and maximum leave the encoder no room to vary the quantizer, so quality alone
  // sets it.
  encoder->minQuantizer = encoder->maxQuantizer = q;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = q;

  avifRWData out = AVIF_DATA_EMPTY;
  const avifResult written = lib.encoderWrite(encoder.get(), image.get(), &out);
  if (written != AVIF_RESULT_OK) {
    // A failed write may still have allocated output, so the buffer is released here too.
    lib.rwDataFree(&out);
    return fault(written);
  }
  // The buffer belongs to libavif's allocator, so the bytes are copied out before rwDataFree.
  Bytes bytes(out.data, out.data + out.size);
  lib.rwDataFree(&out);
  return bytes;
}

}  // namespace mqdz
