#include "engine/pipeline/compress.h"

#include <new>
#include <optional>

#include "base/utf8.h"
#include "engine/decode/decode_jpeg.h"
#include "engine/decode/decode_pixels.h"
#include "engine/encode/avif_encode.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/encode/png_encode.h"
#include "engine/encode/quantize_png.h"
#include "engine/encode/webp_encode.h"
#include "engine/svg/svg.h"

namespace mqdz {
namespace {

constexpr const char* kJpeg = "image/jpeg";
constexpr const char* kPng = "image/png";

std::uint32_t readU32(ByteView b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// An acTL chunk before the first IDAT marks an animated PNG. The palette path would keep only
// the default image, so such files are passed through untouched.
bool isAnimatedPng(ByteView b) {
  static constexpr std::uint8_t kMagic[] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (b.size() < 8 || !std::equal(std::begin(kMagic), std::end(kMagic), b.begin())) return false;
  for (std::size_t at = 8; at + 8 <= b.size();) {
    const std::uint64_t length = readU32(b, at);
    const std::string_view type(reinterpret_cast<const char*>(&b[at + 4]), 4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    at += 12 + length;
  }
  return false;
}

constexpr const char* kNoMemory = "内存不足，无法解码图片";

// Decodes into a band of rows that the encoder takes before the next band is decoded, so the
// picture is never held whole. Empty when the whole-picture path must run instead: the bytes are
// another format under a JPEG name, or the picture has to be turned. Runs on the calling thread.
std::optional<Expected<Bytes>> streamJpeg(ByteView bytes, int quality) {
  if (!looksLikeJpeg(bytes)) return std::nullopt;
  auto reader = JpegRowReader::open(bytes);
  if (!reader) return Expected<Bytes>(reader.failure());
  if (reader->orientation() != 1) return std::nullopt;
  const Size size = reader->size();
  Bytes band(static_cast<std::size_t>(size.width) * 4 * kJpegBandRows);
  std::optional<Failure> stopped;
  auto encoded = encodeJpegRows(
      size, quality,
      [&](int count) -> const std::uint8_t* {
        try {
          if (Status read = reader->read(band, count); !read) {
            stopped = read.failure();
            return nullptr;
          }
        } catch (const std::bad_alloc&) {
          stopped = fail(kNoMemory);
          return nullptr;
        }
        return band.data();
      },
      bytes.size());
  if (stopped) return Expected<Bytes>(*stopped);
  return encoded;
}

Expected<Encoded> compressJpeg(const ImageFile& file, const CompressOptions& options) {
  try {
    if (auto streamed = streamJpeg(file.bytes, options.jpgQuality)) {
      if (!*streamed) return streamed->failure();
      return Encoded{std::move(*streamed).value(), kJpeg};
    }
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory);
  }
  auto pixels = decodeToPixels(file.bytes);
  if (!pixels) return pixels.failure();
  auto jpeg = encodeJpeg(*pixels, options.jpgQuality);
  if (!jpeg) return jpeg.failure();
  return Encoded{std::move(jpeg).value(), kJpeg};
}

Expected<Encoded> compressPng(const ImageFile& file, const CompressOptions& options) {
  if (isAnimatedPng(file.bytes)) return Encoded{file.bytes, kPng};
  if (auto indexed = quantizePng(file.bytes, options.pngQuality))
    return Encoded{std::move(*indexed), kPng};
  auto pixels = decodeToPixels(file.bytes);
  if (!pixels) return pixels.failure();
  auto png = encodeRgbaPng(*pixels);
  if (!png) return png.failure();
  return Encoded{std::move(png).value(), kPng};
}

Expected<Encoded> compressGif(const ImageFile& file, const CompressOptions& options,
                              GifOptimiser* gif) {
  if (!gif) return fail(kGifEngineNotReady);
  auto out = gif->run(file.bytes, gifCompressArgs(options.gifColors));
  if (!out) return out.failure();
  return Encoded{std::move(out).value(), "image/gif"};
}

// A JPEG or PNG written as WebP or AVIF from the pixels the JPEG path would encode: EXIF
// orientation applied, colours in sRGB.
Expected<Encoded> convertRaster(const ImageFile& file, const CompressOptions& options,
                                LazyAvif* avif) {
  const AvifLibrary* library = nullptr;
  if (options.outputFormat == OutputFormat::Avif) {
    if (!avif) return fail(kAvifEngineNotReady);
    auto opened = avif->get();
    if (!opened) return opened.failure();
    library = *opened;
  }
  auto pixels = decodeToPixels(file.bytes);
  if (!pixels) return pixels.failure();
  if (!library) {
    auto webp = encodeWebp(*pixels, options.webpQuality);
    if (!webp) return webp.failure();
    return Encoded{std::move(webp).value(), kWebpType};
  }
  // Photos keep the halved chroma their JPEG had; graphics keep every colour edge.
  const AvifChroma chroma = looksLikeJpeg(file.bytes) ? AvifChroma::Half : AvifChroma::Full;
  auto out = encodeAvif(*library, *pixels, options.avifQuality, chroma);
  if (!out) return out.failure();
  return Encoded{std::move(out).value(), kAvifType};
}

Encoded compressSvg(const ImageFile& file) {
  const std::string minified = minifySvg(decodeUtf8Lossy(file.bytes));
  if (minified.size() >= file.bytes.size()) return Encoded{file.bytes, "image/svg+xml"};
  return Encoded{Bytes(minified.begin(), minified.end()), "image/svg+xml"};
}

}  // namespace

Expected<Encoded> compressByFormat(const ImageFile& file, const CompressOptions& options,
                                   GifOptimiser* gif, LazyAvif* avif) {
  const std::string ext = extensionOf(file.name);
  const bool known = ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif" || ext == "svg";
  // Nothing in any format is empty; an empty SVG would otherwise "compress" to nothing.
  if (known && file.bytes.empty()) return fail("图片文件为空");
  const bool raster = ext == "jpg" || ext == "jpeg" || ext == "png";
  // An animated PNG would lose its frames: it stays as it is, like on the PNG path.
  if (raster && options.outputFormat != OutputFormat::Keep && !isAnimatedPng(file.bytes))
    return convertRaster(file, options, avif);
  if (ext == "jpg" || ext == "jpeg") return compressJpeg(file, options);
  if (ext == "png") return compressPng(file, options);
  if (ext == "gif") return compressGif(file, options, gif);
  if (ext == "svg") return compressSvg(file);
  return fail("不支持的格式");
}

Expected<Encoded> encodeSurface(const Pixels& surface, std::string_view format, int quality) {
  if (format == "jpg") {
    auto jpeg = encodeJpeg(surface, quality);
    if (!jpeg) return jpeg.failure();
    return Encoded{std::move(jpeg).value(), kJpeg};
  }
  auto png = encodeRgbaPng(surface);
  if (!png) return png.failure();
  return Encoded{std::move(png).value(), kPng};
}

}  // namespace mqdz
