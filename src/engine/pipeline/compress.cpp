#include "engine/pipeline/compress.h"

#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/translate.h"
#include "base/utf8.h"
#include "engine/decode/decode_jpeg.h"
#include "engine/decode/decode_pixels.h"
#include "engine/decode/decode_png.h"
#include "engine/encode/avif_encode.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/encode/kept_exif.h"
#include "engine/encode/png_encode.h"
#include "engine/encode/quantize_png.h"
#include "engine/encode/webp_encode.h"
#include "engine/geometry/geometry.h"
#include "engine/geometry/raster_draw.h"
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

constexpr const char* kNoMemory = N_("内存不足，无法解码图片");

// The EXIF an output of `size` carries: the source's own when asked for and the source is a
// JPEG, none otherwise.
Bytes exifFor(const ImageFile& file, const CompressOptions& options, Size size) {
  return options.keepMetadata ? keptExif(file.bytes, size) : Bytes{};
}

// Whether a JPEG's shown longest side is within `maxEdge` by its header alone. A header that
// cannot be read says no: the whole-picture path then fails with the decoder's own text.
bool jpegFits(ByteView bytes, int maxEdge) {
  if (maxEdge <= 0) return true;
  const Expected<Size> shown = readJpegShownSize(bytes);
  return shown && !fitLongestSide(*shown, maxEdge);
}

// Shrinks `pixels` with the resize step's filter so that its longest side is `maxEdge`; the new
// size, or nothing when the picture already fits.
Expected<std::optional<Size>> shrinkToMaxEdge(Pixels& pixels, int maxEdge) {
  const std::optional<Size> target = fitLongestSide(Size{pixels.width, pixels.height}, maxEdge);
  if (!target) return target;
  auto scaled = resizePixels(pixels, target->width, target->height);
  if (!scaled) return scaled.failure();
  pixels = std::move(scaled).value();
  return target;
}

// Decodes into a band of rows that the encoder takes before the next band is decoded, so the
// picture is never held whole. Empty when the whole-picture path must run instead: the bytes are
// another format under a JPEG name, or the picture has to be turned. Runs on the calling thread.
std::optional<Expected<Bytes>> streamJpeg(const ImageFile& file, const CompressOptions& options) {
  const ByteView bytes = file.bytes;
  if (!looksLikeJpeg(bytes)) return std::nullopt;
  auto reader = JpegRowReader::open(bytes);
  if (!reader) return Expected<Bytes>(reader.failure());
  if (reader->orientation() != 1) return std::nullopt;
  const Size size = reader->size();
  const Bytes exif = exifFor(file, options, size);
  Bytes band(static_cast<std::size_t>(size.width) * 4 * kJpegBandRows);
  std::optional<Failure> stopped;
  auto encoded = encodeJpegRows(
      size, options.jpgQuality,
      [&](int count) -> const std::uint8_t* {
        try {
          if (Status read = reader->read(band, count); !read) {
            stopped = read.failure();
            return nullptr;
          }
        } catch (const std::bad_alloc&) {
          stopped = fail(_(kNoMemory));
          return nullptr;
        }
        return band.data();
      },
      bytes.size(), exif);
  if (stopped) return Expected<Bytes>(*stopped);
  return encoded;
}

Expected<Compressed> compressJpeg(const ImageFile& file, const CompressOptions& options) {
  try {
    if (jpegFits(file.bytes, options.maxEdge)) {
      if (auto streamed = streamJpeg(file, options)) {
        if (!*streamed) return streamed->failure();
        return Compressed{{std::move(*streamed).value(), kJpeg}, std::nullopt};
      }
    }
  } catch (const std::bad_alloc&) {
    return fail(_(kNoMemory));
  }
  auto pixels = decodeToPixels(file.bytes);
  if (!pixels) return pixels.failure();
  auto scaledTo = shrinkToMaxEdge(*pixels, options.maxEdge);
  if (!scaledTo) return scaledTo.failure();
  const Bytes exif = exifFor(file, options, Size{pixels->width, pixels->height});
  auto jpeg = encodeJpeg(*pixels, options.jpgQuality, exif);
  if (!jpeg) return jpeg.failure();
  return Compressed{{std::move(jpeg).value(), kJpeg}, *scaledTo};
}

// The palette when it is smaller than the source (always tried for a PNG source, and for a
// picture that was scaled), a lossless RGBA PNG otherwise.
Expected<Compressed> compressPng(const ImageFile& file, const CompressOptions& options) {
  if (isAnimatedPng(file.bytes)) return Compressed{{file.bytes, kPng}, std::nullopt};
  auto pixels = decodeToPixels(file.bytes);
  if (!pixels) return pixels.failure();
  auto scaledTo = shrinkToMaxEdge(*pixels, options.maxEdge);
  if (!scaledTo) return scaledTo.failure();
  if (looksLikePng(file.bytes) || *scaledTo) {
    if (auto indexed = quantizePng(*pixels, options.pngQuality, file.bytes.size()))
      return Compressed{{std::move(*indexed), kPng}, *scaledTo};
  }
  auto png = encodeRgbaPng(*pixels);
  if (!png) return png.failure();
  return Compressed{{std::move(png).value(), kPng}, *scaledTo};
}

Expected<Compressed> compressGif(const ImageFile& file, const CompressOptions& options,
                                 GifOptimiser* gif) {
  if (!gif) return fail(_(kGifEngineNotReady));
  const std::optional<Size> target = fitLongestSide(readGifScreenSize(file.bytes), options.maxEdge);
  std::vector<std::string> args = gifCompressArgs(options.gifColors);
  if (target) {
    const std::vector<std::string> fit = gifFitArgs(target->width, target->height);
    args.insert(args.end(), fit.begin(), fit.end());
  }
  auto out = gif->run(file.bytes, args);
  if (!out) return out.failure();
  // gifsicle rounds the other side itself; the answer tells what it wrote.
  std::optional<Size> scaledTo;
  if (target) scaledTo = readGifScreenSize(*out);
  return Compressed{{std::move(out).value(), "image/gif"}, scaledTo};
}

// A JPEG or PNG written as WebP or AVIF from the pixels the JPEG path would encode (EXIF
// orientation applied, colours in sRGB), shrunk to `maxEdge` and with the kept EXIF like there.
Expected<Compressed> convertRaster(const ImageFile& file, const CompressOptions& options,
                                   LazyAvif* avif) {
  const AvifLibrary* library = nullptr;
  if (options.outputFormat == OutputFormat::Avif) {
    if (!avif) return fail(_(kAvifEngineNotReady));
    auto opened = avif->get();
    if (!opened) return opened.failure();
    library = *opened;
  }
  auto pixels = decodeToPixels(file.bytes);
  if (!pixels) return pixels.failure();
  auto scaledTo = shrinkToMaxEdge(*pixels, options.maxEdge);
  if (!scaledTo) return scaledTo.failure();
  const Bytes exif = exifFor(file, options, Size{pixels->width, pixels->height});
  if (!library) {
    auto webp = encodeWebp(*pixels, options.webpQuality, exif);
    if (!webp) return webp.failure();
    return Compressed{{std::move(webp).value(), kWebpType}, *scaledTo};
  }
  // Photos keep the halved chroma their JPEG had; graphics keep every colour edge.
  const AvifChroma chroma = looksLikeJpeg(file.bytes) ? AvifChroma::Half : AvifChroma::Full;
  auto out = encodeAvif(*library, *pixels, options.avifQuality, chroma, exif);
  if (!out) return out.failure();
  return Compressed{{std::move(out).value(), kAvifType}, *scaledTo};
}

Compressed compressSvg(const ImageFile& file) {
  const std::string minified = minifySvg(decodeUtf8Lossy(file.bytes));
  if (minified.size() >= file.bytes.size())
    return Compressed{{file.bytes, "image/svg+xml"}, std::nullopt};
  return Compressed{{Bytes(minified.begin(), minified.end()), "image/svg+xml"}, std::nullopt};
}

}  // namespace

Expected<Compressed> compressByFormat(const ImageFile& file, const CompressOptions& options,
                                      GifOptimiser* gif, LazyAvif* avif) {
  const std::string ext = extensionOf(file.name);
  const bool known = ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif" || ext == "svg";
  // Nothing in any format is empty; an empty SVG would otherwise "compress" to nothing.
  if (known && file.bytes.empty()) return fail(_("图片文件为空"));
  const bool raster = ext == "jpg" || ext == "jpeg" || ext == "png";
  // An animated PNG would lose its frames: it stays as it is, like on the PNG path.
  if (raster && options.outputFormat != OutputFormat::Keep && !isAnimatedPng(file.bytes))
    return convertRaster(file, options, avif);
  if (ext == "jpg" || ext == "jpeg") return compressJpeg(file, options);
  if (ext == "png") return compressPng(file, options);
  if (ext == "gif") return compressGif(file, options, gif);
  if (ext == "svg") return compressSvg(file);
  return fail(_("不支持的格式"));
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
