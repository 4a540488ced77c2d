/*
 * Takes apart the PNG bytes that encodeIndexedPng writes and checks them from the bottom up:
 * checksums and chunk layout, then palette, bit depth and packed rows, and finally the whole
 * picture as two decoders see it. Most tests follow one path: encode unwraps the result, chunksOf
 * splits it, find picks a chunk by type, and inflated turns IDAT back into filter bytes and packed
 * pixels. The recurring rule is that the palette is rebuilt from the entries the pixels use, so
 * the indices in the file usually differ from those passed in.
 */
#include "engine/encode/indexed_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <map>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace mqdz {
namespace {

struct Chunk {
  std::string type;
  Bytes data;
  std::uint32_t crc;
};

// PNG numbers are stored high byte first: 0, 0, 0, 3 is 3. Each byte is widened before the shift,
// because a top byte of 0x80 or more would otherwise be shifted into the sign bit of an int.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::vector<Chunk> chunksOf(const Bytes& png) {
  std::vector<Chunk> chunks;
  // Skips the 8-byte signature. A chunk takes 12 bytes besides its data (length, type and CRC), so
  // the loop ends once not even an empty chunk fits.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
            Bytes(png.begin() + at + 8, png.begin() + at + 8 + length), be32(png, at + 8 + length)};
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

// The pointer leads into the vector passed in, so it is valid only as long as that vector; a
// temporary lasts just to the end of the full expression. Null when no chunk has the type.
const Chunk* find(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const auto& c : chunks) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

Bytes inflated(const Bytes& zlibStream, std::size_t expected) {
  // The 16 spare bytes let a stream slightly longer than expected show up as a longer result in
  // the comparison, instead of failing for lack of room.
  Bytes out(expected + 16);
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &size, zlibStream.data(), static_cast<uLong>(zlibStream.size())),
            Z_OK);
  out.resize(size);
  return out;
}

// Entry i is the grey of value i, so a byte found in PLTE tells which original index it came from.
// Values wrap beyond 256 entries.
std::vector<PaletteEntry> greys(int n) {
  std::vector<PaletteEntry> p;
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p.push_back({v, v, v, 255});
  }
  return p;
}

// On failure the test is marked as failed and an empty PNG returned, which chunksOf splits into no
// chunks.
Bytes encode(const Bytes& indices, const std::vector<PaletteEntry>& palette, int w, int h) {
  auto png = encodeIndexedPng(indices, palette, w, h);
  EXPECT_TRUE(png.ok()) << (png.ok() ? "" : png.error());
  return png.ok() ? *png : Bytes{};
}

TEST(IndexedPngCrc, MatchesTheStandardCheckValues) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32(Bytes(check.begin(), check.end())), 0xCBF43926u);
  EXPECT_EQ(crc32(Bytes{'I', 'E', 'N', 'D'}), 0xAE426082u);
  EXPECT_EQ(crc32(Bytes{}), 0u);
}

TEST(IndexedPngChunk, LaysOutLengthTypeDataAndCrc) {
  const Bytes chunk = pngChunk("abCD", Bytes{1, 2, 3});
  const Bytes expectedHead = {0, 0, 0, 3, 'a', 'b', 'C', 'D', 1, 2, 3};
  ASSERT_EQ(chunk.size(), 15u);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 11), expectedHead);
  // The CRC covers type and data but not the length. For the empty IEND it therefore depends on
  // the type alone, and 174, 66, 96, 130 are the bytes of the 0xAE426082 checked above.
  EXPECT_EQ(be32(chunk, 11), crc32(Bytes{'a', 'b', 'C', 'D', 1, 2, 3}));
  EXPECT_EQ(pngChunk("IEND", {}), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 174, 66, 96, 130}));
}

TEST(IndexedPngWriter, OneColourIsDepthOneWithZeroRows) {
  const Bytes png = encode(Bytes(5 * 2, 7), greys(8), 5, 2);
  const auto chunks = chunksOf(png);
  ASSERT_EQ(chunks.size(), 4u);  // IHDR PLTE IDAT IEND: no tRNS for an opaque palette
  EXPECT_EQ(chunks[0].type, "IHDR");
  // Width 5, height 2, bit depth 1 and colour type 3, which means palette; the last three bytes
  // are compression, filter and interlace methods.
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 5, 0, 0, 0, 2, 1, 3, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "PLTE");
  EXPECT_EQ(chunks[1].data, (Bytes{7, 7, 7}));
  EXPECT_EQ(chunks[2].type, "IDAT");
  // Each row is a filter byte plus 5 one-bit pixels padded to a byte, so two rows take 4 bytes.
  // They are zero because the only colour, original index 7, is now index 0.
  EXPECT_EQ(inflated(chunks[2].data, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(chunks[3].type, "IEND");
  for (const auto& c : chunks) {
    Bytes typed(c.type.begin(), c.type.end());
    typed.insert(typed.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(c.crc, crc32(typed)) << c.type;
  }
}

TEST(IndexedPngWriter, CompactsPaletteInFirstUseOrder) {
  std::vector<PaletteEntry> palette(256);
  palette[200] = {10, 20, 30, 255};  // A
  palette[3] = {40, 50, 60, 255};    // B
  const Bytes png = encode(Bytes{200, 3, 200}, palette, 3, 1);
  const auto chunks = chunksOf(png);
  EXPECT_EQ(find(chunks, "IHDR")->data[8], 1);
  EXPECT_EQ(find(chunks, "PLTE")->data, (Bytes{10, 20, 30, 40, 50, 60}));
  // Index 200 is met first and becomes 0, and 3 becomes 1, so the pixels read 0, 1, 0 from the
  // highest bit down; the other five bits are padding.
  EXPECT_EQ(inflated(find(chunks, "IDAT")->data, 2), (Bytes{0, 0b01000000}));
}

TEST(IndexedPngWriter, PacksFourBitRowsHighNibbleFirst) {
  // Five colours over 3x2: rows of 0, (p0<<4 | p1), (p2<<4).
  const Bytes indices = {9, 8, 7, 6, 5, 9};
  const Bytes png = encode(indices, greys(16), 3, 2);
  const auto chunks = chunksOf(png);
  EXPECT_EQ(find(chunks, "IHDR")->data[8], 4);
  // In order of first use 9, 8, 7, 6, 5 become 0 to 4. The rows are then 0, 1, 2 and 3, 4, 0, and
  // the closing 9 reuses index 0.
  EXPECT_EQ(inflated(find(chunks, "IDAT")->data, 6), (Bytes{0, 0x01, 0x20, 0, 0x34, 0x00}));
}

TEST(IndexedPngWriter, ChoosesTheLowestDepthThatHoldsTheColours) {
  // Depths 1, 2, 4 and 8 hold up to 2, 4, 16 and 256 colours. The counts sit on both sides of the
  // limits: 4 colours still fit 2 bits, while 5 need 4.
  const std::map<int, int> depthForColours = {{1, 1},  {2, 1},  {3, 2},   {4, 2},  {5, 4},
                                              {16, 4}, {17, 8}, {200, 8}, {256, 8}};
  for (const auto& [colours, depth] : depthForColours) {
    Bytes indices;
    for (int i = 0; i < colours; ++i) indices.push_back(static_cast<std::uint8_t>(i));
    const Bytes png = encode(indices, greys(256), colours, 1);
    const auto chunks = chunksOf(png);
    EXPECT_EQ(find(chunks, "IHDR")->data[8], depth) << colours << " colours";
    EXPECT_EQ(find(chunks, "PLTE")->data.size(), static_cast<std::size_t>(colours) * 3);
  }
}

TEST(IndexedPngWriter, DropsUnusedEntriesOfAFullPalette) {
  Bytes indices;
  // Gives 250, 230 and so on down to 30, twice over: 12 distinct entries out of 256, so depth 4
  // although the full palette would need 8.
  for (int i = 0; i < 24; ++i) indices.push_back(static_cast<std::uint8_t>(250 - (i % 12) * 20));
  const Bytes png = encode(indices, greys(256), 6, 4);
  const auto chunks = chunksOf(png);
  EXPECT_EQ(find(chunks, "IHDR")->data[8], 4);
  const Bytes& plte = find(chunks, "PLTE")->data;
  ASSERT_EQ(plte.size(), 36u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(plte[static_cast<std::size_t>(i) * 3], 250 - i * 20);
}

TEST(IndexedPngWriter, WritesTrnsOnlyWhenAUsedEntryIsTransparent) {
  std::vector<PaletteEntry> palette = {
      {1, 1, 1, 255}, {2, 2, 2, 254}, {3, 3, 3, 255}, {4, 4, 4, 0}};
  // Entry 3 is transparent but unused: still no tRNS.
  EXPECT_EQ(find(chunksOf(encode(Bytes{0, 2, 0}, palette, 3, 1)), "tRNS"), nullptr);
  const auto chunks = chunksOf(encode(Bytes{2, 1, 0}, palette, 3, 1));
  // The pixels use 2, 1, 0 in that order, so the alphas follow as 255, 254, 255. An alpha of 254,
  // one step below opaque, is enough to need the chunk.
  const Chunk* trns = find(chunks, "tRNS");
  ASSERT_NE(trns, nullptr);
  EXPECT_EQ(trns->data, (Bytes{255, 254, 255}));  // every used entry, trailing 255s included
  EXPECT_EQ(chunks[2].type, "tRNS");              // between PLTE and IDAT
}

TEST(IndexedPngWriter, PadsTheLastByteOfAnOddRow) {
  const Bytes indices = {0, 1, 0, 1, 0, 1, 0, 1, 1};
  const Bytes png = encode(indices, greys(2), 9, 1);
  // Eight pixels fill the first byte; the ninth takes the top bit of the second and the rest stays
  // zero.
  EXPECT_EQ(inflated(find(chunksOf(png), "IDAT")->data, 3), (Bytes{0, 0b01010101, 0b10000000}));
}

TEST(IndexedPngWriter, UsesAZlibStreamAtMaximumCompression) {
  const Bytes png = encode(Bytes(64, 0), greys(1), 8, 8);
  const auto chunks = chunksOf(png);
  const Bytes& idat = find(chunks, "IDAT")->data;
  ASSERT_GE(idat.size(), 2u);
  // In the zlib header 0x78 means deflate with a 32 KiB window, and the top two bits of 0xDA mark
  // the highest compression level.
  EXPECT_EQ(idat[0], 0x78);
  EXPECT_EQ(idat[1], 0xDA);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{137, 80, 78, 71, 13, 10, 26, 10}));
  EXPECT_EQ(Bytes(png.end() - 12, png.end()),
            (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 174, 66, 96, 130}));
}

TEST(IndexedPngWriter, FailsForAnIndexWithoutPaletteEntry) {
  // Calls the encoder directly, since the encode helper would count the expected error as a test
  // failure.
  EXPECT_FALSE(encodeIndexedPng(Bytes{0, 5}, greys(3), 2, 1).ok());
}

// libpng and stb_image, two independent decoders, read back exactly the palette colours.
TEST(IndexedPngWriter, DecodesBackToThePaletteColours) {
  // The four palette sizes lead to bit depths 1, 2, 4 and 8.
  for (const int colours : {2, 4, 16, 256}) {
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < colours; ++i) {
      // The channels follow different formulas, so swapped ones would show. Every third entry,
      // starting with 0, has alpha 128, which brings in tRNS.
      palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 7),
                         static_cast<std::uint8_t>(i % 3 ? 255 : 128)});
    }
    // A width of 37 leaves the last byte of a row partly filled at each depth below 8: 37 bits
    // take 5 bytes, 74 take 10 and 148 take 19.
    const int w = 37, h = 11;
    Bytes indices(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<std::uint8_t>((i * 31 + i / 5) % static_cast<std::size_t>(colours));
    }
    const Bytes png = encode(indices, palette, w, h);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    // Must come after the header is read, which sets the format itself, and before PNG_IMAGE_SIZE,
    // which computes the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    Bytes viaLibpng(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, viaLibpng.data(), 0, nullptr))
        << image.message;

    int sw = 0, sh = 0, comp = 0;
    // The final 4 asks for RGBA whatever the file holds; comp receives the file's own channel
    // count.
    stbi_uc* viaStb =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &sw, &sh, &comp, 4);
    ASSERT_NE(viaStb, nullptr) << stbi_failure_reason();
    ASSERT_EQ(sw, w);
    ASSERT_EQ(sh, h);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      // Looks up the original index in the original palette: renumbering must not change the
      // colour of a pixel.
      const PaletteEntry& e = palette[indices[i]];
      const Bytes expected = {e.r, e.g, e.b, e.a};
      ASSERT_EQ(Bytes(viaLibpng.begin() + static_cast<long>(i * 4),
                      viaLibpng.begin() + static_cast<long>(i * 4 + 4)),
                expected)
          << "libpng, pixel " << i << ", " << colours << " colours";
      ASSERT_EQ(Bytes(viaStb + i * 4, viaStb + i * 4 + 4), expected) << "stb, pixel " << i;
    }
    stbi_image_free(viaStb);
  }
}

}  // namespace
}  // namespace mqdz
