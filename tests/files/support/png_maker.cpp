/*
 * Builds PNG files in memory from raw samples, with no image library involved. makePng puts a
 * filter byte before each scanline, compresses the lines with zlib and wraps the result in chunks
 * behind the signature. The chunk and header builders also work alone, so a test can assemble an
 * unusual file from the same pieces.
 */
#include "support/png_maker.h"

#include <zlib.h>

#include <stdexcept>

namespace mqdz::files::testing {
namespace {

void putBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::size_t channelsOf(std::uint8_t colorType) {
  switch (colorType) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

// The filtered scanlines (filter 0) in Adam7 order.
Bytes interlacedScanlines(const PngSpec& spec) {
  // Whole bytes per pixel: RGB at 16 bits gives 3 * 16 / 8 = 6. A single channel below 8 bits
  // would give 0 and copy no samples.
  const std::size_t pixelBytes = channelsOf(spec.colorType) * spec.bitDepth / 8;
  // Each pass is {first x, first y, x step, y step}.
  static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                  {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                  {0, 1, 1, 2}};
  Bytes out;
  for (const auto& pass : kPasses) {
    // A pass without columns must not emit filter bytes; one without rows ends in the loop below
    // by itself. A 2x2 image uses only passes 1, 6 and 7, giving pixel (0,0), pixel (1,0) and then
    // the whole second row.
    if (pass[0] >= spec.width) continue;
    for (std::uint32_t y = pass[1]; y < spec.height; y += pass[3]) {
      out.push_back(0);
      for (std::uint32_t x = pass[0]; x < spec.width; x += pass[2]) {
        const auto first = spec.rows[y].begin() + static_cast<std::ptrdiff_t>(x * pixelBytes);
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(pixelBytes));
      }
    }
  }
  return out;
}

}  // namespace

Bytes pngSignature() {
  return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
}

Bytes pngChunk(const std::string& type, const Bytes& data) {
  Bytes out;
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so these two are joined first.
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBigEndian(out,
               static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

Bytes pngHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                    std::uint8_t colorType, bool interlaced) {
  Bytes data;
  putBigEndian(data, width);
  putBigEndian(data, height);
  data.insert(data.end(), {bitDepth, colorType, 0, 0, static_cast<std::uint8_t>(interlaced)});
  return data;
}

Bytes makePng(const PngSpec& spec) {
  // Only the row count is checked; the caller must supply width * pixel size bytes in each row, as
  // the interlaced path indexes by width.
  if (spec.rows.size() != spec.height) throw std::invalid_argument("one row per line");
  Bytes raw;
  if (spec.interlaced) {
    raw = interlacedScanlines(spec);
  } else {
    for (const Bytes& row : spec.rows) {
      raw.push_back(0);
      raw.insert(raw.end(), row.begin(), row.end());
    }
  }
  // An upper limit for the buffer; compress replaces it with the size really used, to which packed
  // is then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  packed.resize(packedSize);

  Bytes out = pngSignature();
  const auto append = [&](const Bytes& chunk) {
    out.insert(out.end(), chunk.begin(), chunk.end());
  };
  append(pngChunk("IHDR", pngHeaderData(spec.width, spec.height, spec.bitDepth, spec.colorType,
                                        spec.interlaced)));
  // The palette has to precede tRNS, and both have to precede IDAT.
  if (!spec.palette.empty()) append(pngChunk("PLTE", spec.palette));
  if (!spec.transparency.empty()) append(pngChunk("tRNS", spec.transparency));
  append(pngChunk("IDAT", packed));
  append(pngChunk("IEND", {}));
  return out;
}

Bytes rgbaRow(const std::vector<std::vector<std::uint8_t>>& pixels) {
  Bytes row;
  for (const auto& pixel : pixels) row.insert(row.end(), pixel.begin(), pixel.end());
  return row;
}

}  // namespace mqdz::files::testing
