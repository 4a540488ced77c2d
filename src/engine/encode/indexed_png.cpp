/*
 * Writes a palette PNG from one index per pixel. encodeIndexedPng renumbers the palette to the
 * entries in use, picks the smallest bit depth that holds them, packs the rows, and compresses
 * them in one go with zlib. pngChunk then frames each part with its length and CRC, and the chunks
 * are joined in the order PNG requires.
 */
#include "engine/encode/indexed_png.h"

#include <zlib.h>

#include <array>

#include "base/translate.h"

namespace mqdz {
namespace {

// Built at compile time: entry k is the CRC remainder of the single byte k, with bits taken lowest
// first, which lets crc32 advance a byte per step.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t k = 0; k < 256; ++k) {
    std::uint32_t c = k;
    for (int i = 0; i < 8; ++i) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[k] = c;
  }
  return table;
}

constexpr auto kCrcTable = makeCrcTable();

// PNG integers are big-endian: 300 is written as 0, 0, 1, 44.
void putU32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// A palette PNG allows only these four depths, so 5 colours already need 4 bits.
int bitDepthFor(std::size_t used) {
  if (used <= 2) return 1;
  if (used <= 4) return 2;
  if (used <= 16) return 4;
  return 8;
}

Expected<Bytes> deflateLevel9(const Bytes& raw) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail(_("PNG 压缩初始化失败"));
  }
  // deflateBound covers the worst case, so a single deflate call with Z_FINISH can complete; any
  // result but Z_STREAM_END is a failure.
  Bytes out(deflateBound(&zs, static_cast<uLong>(raw.size())));
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto written = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return fail(_("PNG 压缩失败"));
  out.resize(written);
  return out;
}

}  // namespace

std::uint32_t crc32(ByteView bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t x : bytes) c = kCrcTable[(c ^ x) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

Bytes pngChunk(std::string_view type, ByteView data) {
  Bytes out;
  // The 12 extra bytes are the length, type and CRC fields, four each.
  out.reserve(12 + data.size());
  putU32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length, hence the skipped 4 bytes.
  putU32(out, crc32(ByteView(out).subspan(4)));
  return out;
}

Expected<Bytes> encodeIndexedPng(ByteView indices, const std::vector<PaletteEntry>& palette,
                                 int width, int height) {
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width < 1 || height < 1 || indices.size() < pixelCount) return fail(_("调色板索引数量不符"));

  // Compaction: entries in first-use order, unused ones dropped.
  std::array<std::int16_t, 256> map;
  // -1 marks an index not yet seen; int16_t holds it beside the new numbers 0 to 255.
  map.fill(-1);
  std::vector<PaletteEntry> used;
  Bytes compact(pixelCount);
  // Indices 7, 7, 2 become 0, 0, 1, with used holding palette entries 7 and 2. The range check is
  // needed only at an index's first appearance, since later ones find it mapped.
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t q = indices[i];
    if (map[q] < 0) {
      if (q >= palette.size()) return fail(_("调色板索引超出范围"));
      map[q] = static_cast<std::int16_t>(used.size());
      used.push_back(palette[q]);
    }
    compact[i] = static_cast<std::uint8_t>(map[q]);
  }

  const int depth = bitDepthFor(used.size());
  const int perByte = 8 / depth;
  const std::size_t w = static_cast<std::size_t>(width);
  // Rounds up to whole bytes: 10 pixels at depth 2 pack 4 per byte and take (10 + 3) / 4 = 3
  // bytes.
  const std::size_t rowBytes = (w + static_cast<std::size_t>(perByte) - 1) / perByte;
  // The zero fill matters twice: it sets each row's filter byte, and the packing below ORs into
  // it.
  Bytes raw((1 + rowBytes) * static_cast<std::size_t>(height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    std::uint8_t* row = raw.data() + y * (1 + rowBytes) + 1;  // byte 0 is filter type 0
    const std::uint8_t* src = compact.data() + y * w;
    if (depth == 8) {
      std::copy(src, src + w, row);
      continue;
    }
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t j = x % perByte;
      // The leftmost pixel takes the highest bits: at depth 2, pixel 1 is shifted left by 8 - 2 *
      // 2 = 4.
      row[x / perByte] |=
          static_cast<std::uint8_t>(src[x] << (8 - depth * static_cast<int>(j + 1)));
    }
  }

  Bytes ihdr;
  putU32(ihdr, static_cast<std::uint32_t>(width));
  putU32(ihdr, static_cast<std::uint32_t>(height));
  // After the depth come colour type 3 (palette), then compression, filter and interlace methods,
  // all 0.
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), 3, 0, 0, 0});

  Bytes plte;
  Bytes trns;
  bool anyTransparent = false;
  for (const auto& e : used) {
    plte.insert(plte.end(), {e.r, e.g, e.b});
    trns.push_back(e.a);
    anyTransparent = anyTransparent || e.a != 255;
  }

  auto idat = deflateLevel9(raw);
  if (!idat) return idat.failure();

  Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
  auto append = [&out](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
  append(pngChunk("IHDR", ihdr));
  append(pngChunk("PLTE", plte));
  // tRNS has to stand between PLTE and IDAT; without it, decoders treat the palette as opaque, so
  // an opaque picture omits it.
  if (anyTransparent) append(pngChunk("tRNS", trns));
  append(pngChunk("IDAT", *idat));
  append(pngChunk("IEND", {}));
  return out;
}

}  // namespace mqdz
