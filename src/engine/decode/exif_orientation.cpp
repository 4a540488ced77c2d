/*
 * Guards image sizes, allocates RGBA buffers and turns stored pixels into the orientation an EXIF
 * block asks for. allocatePixels runs checkDecodedSize before it computes a byte count.
 * exifOrientation walks the first TIFF directory through a TiffReader and reduces it to a number
 * from 1 to 8; applyOrientation turns that number into a Walk, so that a single copy loop serves
 * all the orientations. The functions share no state beyond their arguments.
 */
#include "engine/decode/exif_orientation.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "base/translate.h"

namespace mqdz {

namespace {

std::string sizeText(std::uint64_t width, std::uint64_t height) {
  return "(" + std::to_string(width) + "×" + std::to_string(height) + ")";
}

// A TIFF block read in its own byte order; every read is checked against the block's end.
struct TiffReader {
  ByteView tiff;
  bool bigEndian = false;

  // Subtracts instead of adding, so a huge offset cannot wrap around: in a 16-byte block, offset
  // 10 with length 12 fails because 12 > 6.
  bool has(std::size_t offset, std::size_t length) const {
    return offset <= tiff.size() && length <= tiff.size() - offset;
  }
  // Does no bounds check of its own; the caller must have passed has() for these bytes first.
  std::uint32_t u16(std::size_t at) const {
    const std::uint32_t a = tiff[at], b = tiff[at + 1];
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  }
  std::uint32_t u32(std::size_t at) const {
    return bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
  }
};

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kTypeShort = 3;
constexpr std::uint32_t kTypeLong = 4;

// Where stored pixel (0, 0) of the shown image comes from, and how far (in stored pixels) one
// step right or down in the shown image moves in the stored one.
struct Walk {
  std::int64_t start;
  std::int64_t stepX;
  std::int64_t stepY;
};

// Offsets count pixels, not bytes. For orientation 6 with w = 3 and h = 2, start is 3, stepX is -3
// and stepY is 1, so the shown rows read stored pixels 3 0, 4 1 and 5 2.
Walk walkFor(int orientation, std::int64_t w, std::int64_t h) {
  const std::int64_t last = (h - 1) * w;
  switch (orientation) {
    case 2:
      return {w - 1, -1, w};
    case 3:
      return {last + w - 1, -1, -w};
    case 4:
      return {last, 1, -w};
    case 5:
      return {0, w, 1};
    case 6:
      return {last, -w, 1};
    case 7:
      return {last + w - 1, -w, -1};
    case 8:
      return {w - 1, w, -1};
    default:
      return {0, 1, w};
  }
}

}  // namespace

Status checkDecodedSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return fail(_("图片尺寸无效 ") + sizeText(width, height));
  // Each side is tested alone first, so the product is formed only from sides already within the
  // limit.
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
    return fail(fillIn(_("图片尺寸过大 %1，超过 %2 像素的上限"),
                       {sizeText(width, height), std::to_string(kMaxPixels)}));
  }
  return okStatus();
}

Expected<Pixels> allocatePixels(std::uint64_t width, std::uint64_t height) {
  if (const Status size = checkDecodedSize(width, height); !size) return size.failure();
  Pixels pixels;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  try {
    pixels.rgba.resize(static_cast<std::size_t>(width * height * 4));
  } catch (const std::bad_alloc&) {
    return fail(fillIn(_("内存不足，无法为 %1 的图片分配内存"), {sizeText(width, height)}));
  }
  return pixels;
}

int exifOrientation(ByteView app1) {
  static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < sizeof kExifHeader || std::memcmp(app1.data(), kExifHeader, 6) != 0) return 1;
  TiffReader r{app1.subspan(sizeof kExifHeader)};
  if (!r.has(0, 8)) return 1;
  if (r.tiff[0] == 'M' && r.tiff[1] == 'M') {
    r.bigEndian = true;
  } else if (!(r.tiff[0] == 'I' && r.tiff[1] == 'I')) {
    return 1;
  }
  if (r.u16(2) != 42) return 1;
  // The directory offset counts from the start of the TIFF block, which is why the reader's view
  // begins after the Exif header.
  const std::size_t ifd = r.u32(4);
  if (!r.has(ifd, 2)) return 1;
  const std::uint32_t entries = r.u16(ifd);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes each and follow a 2-byte count: with the directory at 8, entry 2 starts
    // at 8 + 2 + 24 = 34.
    const std::size_t entry = ifd + 2 + std::size_t{12} * i;
    // An entry count larger than the data allows ends the search here.
    if (!r.has(entry, 12)) return 1;
    if (r.u16(entry) != kOrientationTag) continue;
    const std::uint32_t type = r.u16(entry + 2);
    if (r.u32(entry + 4) < 1) return 1;
    std::uint32_t value = 0;
    if (type == kTypeShort) {
      // A short sits in the first two bytes of the 4-byte value field; read as a long, a
      // big-endian 6 would come out as 393216.
      value = r.u16(entry + 8);
    } else if (type == kTypeLong) {
      value = r.u32(entry + 8);
    }
    // The first orientation entry decides. A type other than short or long leaves value at 0,
    // which ends up as 1 here.
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

Pixels applyOrientation(Pixels stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const std::int64_t w = stored.width, h = stored.height;
  const bool swaps = orientation >= 5;
  Pixels shown;
  shown.width = swaps ? stored.height : stored.width;
  shown.height = swaps ? stored.width : stored.height;
  shown.rgba.resize(stored.rgba.size());
  const Walk walk = walkFor(orientation, w, h);
  const std::uint8_t* src = stored.rgba.data();
  std::uint8_t* dst = shown.rgba.data();
  for (std::int64_t y = 0; y < shown.height; ++y) {
    std::int64_t from = walk.start + y * walk.stepY;
    for (std::int64_t x = 0; x < shown.width; ++x, from += walk.stepX, dst += 4) {
      std::memcpy(dst, src + from * 4, 4);
    }
  }
  return shown;
}

}  // namespace mqdz
