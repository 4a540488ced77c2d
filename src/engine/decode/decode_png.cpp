#include "engine/decode/decode_png.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "base/translate.h"
#include "engine/decode/color_profile.h"
#include "engine/decode/exif_orientation.h"

namespace mqdz {

namespace {

struct PngSource {
  ByteView bytes;
  std::size_t at = 0;
};

enum class Stop { kNone, kError, kTruncated, kRefused };

struct PngErrors {
  Stop stop = Stop::kNone;
  char text[256] = {};
};

// What the libpng pass learns. The caller owns it, so that the frame holding setjmp keeps no
// object with a destructor for longjmp to skip.
struct PngRead {
  Pixels pixels;
  bool grey = false;
  Bytes icc;
  std::string refusal;
};

void onError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  if (errors->stop == Stop::kNone) errors->stop = Stop::kError;
  std::snprintf(errors->text, sizeof errors->text, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are about ancillary chunks libpng has already dropped; the pixels are fine.
void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep out, std::size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->stop = Stop::kTruncated;
    png_error(png, _("数据提前结束"));
  }
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

// Deflate expands at most 1032-fold, so the bytes left bound the samples the image data can
// really hold. An image claiming more is cut short; refusing it here spares a 1 GiB buffer and
// seconds of decoding for a few bytes.
bool samplesFitInBytes(png_structp png, png_infop info, std::size_t bytesLeft) {
  const std::uint64_t bits = std::uint64_t{png_get_image_width(png, info)} *
                             png_get_image_height(png, info) * png_get_bit_depth(png, info) *
                             png_get_channels(png, info);
  return bits / 8 <= static_cast<std::uint64_t>(bytesLeft) * 1032;
}

// Gates the size and keeps the profile. Returns normally in every case, so its temporaries
// never meet a longjmp.
bool acceptHeader(png_structp png, png_infop info, std::size_t bytesLeft, PngRead& read) {
  try {
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (const Status size = checkDecodedSize(width, height); !size) {
      read.refusal = size.error();
      return false;
    }
    if (!samplesFitInBytes(png, info, bytesLeft)) {
      read.refusal = _("PNG 文件不完整或已损坏: 数据提前结束");
      return false;
    }
    Expected<Pixels> pixels = allocatePixels(width, height);
    if (!pixels) {
      read.refusal = pixels.error();
      return false;
    }
    read.pixels = std::move(pixels).value();
    read.grey = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // libpng keeps only the first of sRGB and iCCP; pixels it marks as sRGB need no conversion.
    if (!png_get_valid(png, info, PNG_INFO_sRGB) &&
        png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
      read.icc.assign(profile, profile + length);
    }
    return true;
  } catch (const std::bad_alloc&) {
    read.refusal = _("内存不足，无法解码图片");
    return false;
  }
}

// Only plain data lives in this frame; see PngRead.
bool readPng(PngSource& source, PngRead& read, PngErrors& errors) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(errors.text, sizeof errors.text, "%s", _("libpng 初始化失败"));
    errors.stop = Stop::kError;
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, onRead);
  png_read_info(png, info);
  if (!acceptHeader(png, info, source.bytes.size() - source.at, read)) {
    errors.stop = Stop::kRefused;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t stride = std::size_t{4} * static_cast<std::size_t>(read.pixels.width);
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < read.pixels.height; ++y) {
      png_read_row(png, read.pixels.rgba.data() + static_cast<std::size_t>(y) * stride, nullptr);
    }
  }
  // The last IDAT's CRC is checked with the last row; what follows (an APNG's frames, text,
  // IEND) does not change the picture, so it is not read.
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::string failureText(const PngErrors& errors, const PngRead& read) {
  switch (errors.stop) {
    case Stop::kTruncated:
      return std::string(_("PNG 文件不完整或已损坏: ")) + errors.text;
    case Stop::kRefused:
      return read.refusal;
    default:
      return std::string(_("PNG 解码失败: ")) + errors.text;
  }
}

}  // namespace

bool looksLikePng(ByteView bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

Expected<Pixels> decodePngBytes(ByteView bytes) {
  if (!looksLikePng(bytes)) return fail(_("不是 PNG 图片"));
  PngSource source{bytes};
  PngRead read;
  PngErrors errors;
  if (!readPng(source, read, errors)) return fail(failureText(errors, read));
  convertToSrgb(read.icc, read.grey ? SampleLayout::kGreyRgba : SampleLayout::kRgba,
                std::span<std::uint8_t>(read.pixels.rgba));
  return std::move(read.pixels);
}

}  // namespace mqdz
