/*
 * Reads finished WebP and AVIF files back into 8-bit RGBA with their alpha, chroma and EXIF facts,
 * and measures how far two pictures lie apart. Both decoders fill the same structure and return an
 * error text at the first step that fails. The measures work on those RGBA bytes, four to a pixel.
 */
#include "tests/image_check/decoded_output.h"

#include <avif/avif.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace mqdz::test {

Expected<DecodedOutput> decodeWebpFile(ByteView bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    return fail("not a WebP");
  }
  DecodedOutput out;
  out.hasAlpha = features.has_alpha != 0;
  // Set as a constant and not read from the file; lossy WebP knows no other chroma layout.
  out.chroma = "420";
  int width = 0, height = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  if (!rgba) return fail("WebP does not decode");
  // The pixels are copied because the buffer belongs to libwebp and has to go back through
  // WebPFree.
  out.pixels = Pixels{width, height, Bytes(rgba, rgba + std::size_t(width) * height * 4)};
  WebPFree(rgba);

  // The pixel decoder does not hand out metadata, so the same bytes are opened again as a
  // container. The demuxer points into them and copies nothing.
  const WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return fail("WebP container does not parse");
  WebPChunkIterator chunk;
  // Chunk numbers start at 1. A file without EXIF skips this block and leaves exif empty, which is
  // no error.
  if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    out.exif.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  return out;
}

Expected<DecodedOutput> decodeAvifFile(ByteView bytes) {
  std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(avifDecoderCreate(),
                                                               avifDecoderDestroy);
  std::unique_ptr<avifImage, void (*)(avifImage*)> image(avifImageCreateEmpty(), avifImageDestroy);
  const avifResult read =
      avifDecoderReadMemory(decoder.get(), image.get(), bytes.data(), bytes.size());
  if (read != AVIF_RESULT_OK) return fail(std::string("AVIF: ") + avifResultToString(read));
  DecodedOutput out;
  out.hasAlpha = image->alphaPlane != nullptr;
  switch (image->yuvFormat) {
    case AVIF_PIXEL_FORMAT_YUV444:
      out.chroma = "444";
      break;
    case AVIF_PIXEL_FORMAT_YUV422:
      out.chroma = "422";
      break;
    case AVIF_PIXEL_FORMAT_YUV420:
      out.chroma = "420";
      break;
    case AVIF_PIXEL_FORMAT_YUV400:
      out.chroma = "400";
      break;
    default:
      out.chroma = "?";
  }
  avifRGBImage rgb;
  // Takes the size and depth from the image, so the format and depth set below must come after it.
  // A 10-bit file is thus also converted to 8 bits.
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  out.pixels = Pixels{static_cast<int>(image->width), static_cast<int>(image->height),
                      Bytes(std::size_t(image->width) * image->height * 4)};
  // libavif writes straight into this buffer, so it has to have its full size first. Rows are
  // packed without padding: 3 pixels take 12 bytes.
  rgb.pixels = out.pixels.rgba.data();
  rgb.rowBytes = image->width * 4;
  const avifResult converted = avifImageYUVToRGB(image.get(), &rgb);
  if (converted != AVIF_RESULT_OK) {
    return fail(std::string("AVIF to RGB: ") + avifResultToString(converted));
  }
  // libavif keeps the 4-byte offset in front of the TIFF header in its Exif item payload only in
  // some versions: find the header itself.
  const ByteView exif(image->exif.data, image->exif.size);
  // Looks for "II", 42, 0 or "MM", 0, 42, the two byte orders of a TIFF header. Writing the bound
  // as at + 4 keeps the last index inside and makes data shorter than 4 bytes end the loop at
  // once.
  for (std::size_t at = 0; at + 4 <= exif.size(); ++at) {
    const bool little =
        exif[at] == 'I' && exif[at + 1] == 'I' && exif[at + 2] == 42 && !exif[at + 3];
    const bool big = exif[at] == 'M' && exif[at + 1] == 'M' && !exif[at + 2] && exif[at + 3] == 42;
    if (little || big) {
      out.exif.assign(exif.begin() + static_cast<std::ptrdiff_t>(at), exif.end());
      break;
    }
  }
  return out;
}

namespace {

bool sameSize(const Pixels& a, const Pixels& b) {
  return a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size();
}

}  // namespace

double psnrRgb(const Pixels& reference, const Pixels& picture) {
  if (!sameSize(reference, picture)) return 0;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t px = 0; px < reference.rgba.size(); px += 4) {
    // Judged by the reference's alpha alone, so both pictures are measured over the same pixels.
    if (reference.rgba[px + 3] == 0) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const double d = double(reference.rgba[px + c]) - double(picture.rgba[px + c]);
      sum += d * d;
      ++count;
    }
  }
  // Also covers a picture with no visible pixel, where count is 0 and the division below would
  // have no meaning.
  if (sum == 0) return 99;
  // The error is averaged over channels, not pixels. If each visible channel is off by 1, the mean
  // is 1 and the result is about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

double largestMeanShift(const Pixels& reference, const Pixels& picture) {
  // One more than two 8-bit values can differ, so pictures of different sizes fail any sensible
  // limit.
  if (!sameSize(reference, picture)) return 256;
  double shift[3] = {};
  std::size_t count = 0;
  for (std::size_t px = 0; px < reference.rgba.size(); px += 4) {
    if (reference.rgba[px + 3] == 0) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      // The sign is kept, so noise of +10 and -10 cancels out while a steady shift adds up. With
      // red and blue swapped, 200, 50, 50 read as 50, 50, 200 gives -150, 0 and 150, and the
      // answer is 150.
      shift[c] += double(picture.rgba[px + c]) - double(reference.rgba[px + c]);
    }
    ++count;
  }
  if (count == 0) return 0;
  return std::max({std::abs(shift[0]), std::abs(shift[1]), std::abs(shift[2])}) / double(count);
}

int maxChannelDifference(const Pixels& a, const Pixels& b, int channel) {
  if (a.rgba.size() != b.rgba.size()) return 256;
  int most = 0;
  // Starts at the channel's own byte and steps over whole pixels: channel 3 visits bytes 3, 7, 11
  // and so on. Fully transparent pixels count here too.
  for (std::size_t i = std::size_t(channel); i < a.rgba.size(); i += 4) {
    most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  }
  return most;
}

}  // namespace mqdz::test
