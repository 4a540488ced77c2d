#include "files/clipboard_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "files/base64.h"
#include "files/dib.h"
#include "files/png_decode.h"
#include "support/png_maker.h"

namespace mqdz::files {
namespace {

using testing::makePng;
using testing::PngSpec;
using testing::rgbaRow;

Bytes dibOf(const PngSpec& spec) {
  Expected<Rgba64Image> image = decodeClipboardPng(encodeBase64(makePng(spec)));
  EXPECT_TRUE(image.ok()) << image.error();
  return image.ok() ? imageToDIB(*image) : Bytes{};
}

// The 40 header bytes the DIB must start with for a W x H image.
Bytes headerFor(std::int32_t width, std::int32_t height) {
  Bytes out;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(-height), 4);
  put(1, 2);
  put(32, 2);
  put(0, 4);
  put(static_cast<std::uint32_t>(width * height * 4), 4);
  for (int i = 0; i < 4; ++i) put(0, 4);
  return out;
}

Bytes pixelsOf(const Bytes& dib) {
  return Bytes(dib.begin() + 40, dib.end());
}

TEST(ImageToDib, OneOpaqueRedPixelIsTheFortyFourBytesOfTheExample) {
  const Bytes dib = dibOf({.width = 1, .height = 1, .rows = {rgbaRow({{255, 0, 0, 255}})}});
  const Bytes expected = {40,   0,    0,    0,     // header size
                          1,    0,    0,    0,     // width 1
                          0xff, 0xff, 0xff, 0xff,  // height -1: top row first
                          1,    0,                 // planes
                          32,   0,                 // bits per pixel
                          0,    0,    0,    0,     // uncompressed
                          4,    0,    0,    0,     // image size
                          0,    0,    0,    0,     // resolutions, colours used, important
                          0,    0,    0,    0,    0, 0, 0,   0,
                          0,    0,    0,    0,    0, 0, 255, 255};  // blue, green, red, alpha
  EXPECT_EQ(dib, expected);
}

TEST(ImageToDib, TwoByTwoKeepsRowsTopDownAndPremultipliesEachPixel) {
  const Bytes dib = dibOf({.width = 2,
                           .height = 2,
                           .rows = {rgbaRow({{255, 255, 255, 128}, {10, 20, 30, 255}}),
                                    rgbaRow({{255, 0, 0, 0}, {200, 100, 50, 64}})}});
  ASSERT_EQ(dib.size(), 40u + 16u);
  EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 40), headerFor(2, 2));
  // Top-left white at alpha 128 as the example gives it; top-right opaque keeps its bytes;
  // bottom-left transparent red is all zero; bottom-right: floor(floor(C*257*64/255)/256)
  // gives 50, 25, 12 for 200, 100, 50.
  const Bytes expected = {128, 128, 128, 128, 30, 20, 10, 255, 0, 0, 0, 0, 12, 25, 50, 64};
  EXPECT_EQ(pixelsOf(dib), expected);
}

TEST(ImageToDib, EveryColourAndAlphaFollowsTheStraightAlphaFormula) {
  // Column x carries colour x, row y alpha y: all 65536 pairs in one image.
  PngSpec spec{.width = 256, .height = 256};
  for (int alpha = 0; alpha < 256; ++alpha) {
    Bytes row;
    for (int c = 0; c < 256; ++c) {
      row.insert(row.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                             static_cast<std::uint8_t>(c / 3), static_cast<std::uint8_t>(alpha)});
    }
    spec.rows.push_back(row);
  }
  const Bytes pixels = pixelsOf(dibOf(spec));
  ASSERT_EQ(pixels.size(), 256u * 256u * 4u);
  const auto stored = [](unsigned c, unsigned a) { return (c * 257 * a / 255) / 256; };
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) {
      const std::size_t at = (a * 256 + c) * 4;
      ASSERT_EQ(pixels[at + 0], stored(c / 3, a)) << "c=" << c << " a=" << a;
      ASSERT_EQ(pixels[at + 1], stored(255 - c, a)) << "c=" << c << " a=" << a;
      ASSERT_EQ(pixels[at + 2], stored(c, a)) << "c=" << c << " a=" << a;
      ASSERT_EQ(pixels[at + 3], a);
    }
  }
}

struct ColourModelCase {
  std::string name;
  PngSpec spec;
  Bytes pixels;  // expected DIB pixels, blue green red alpha
};

std::ostream& operator<<(std::ostream& out, const ColourModelCase& c) {
  return out << c.name;
}

class ColourModels : public ::testing::TestWithParam<ColourModelCase> {};

TEST_P(ColourModels, AreExpandedBeforePremultiplying) {
  const Bytes dib = dibOf(GetParam().spec);
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 40),
            headerFor(static_cast<std::int32_t>(GetParam().spec.width),
                      static_cast<std::int32_t>(GetParam().spec.height)));
  EXPECT_EQ(pixelsOf(dib), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Png, ColourModels,
    ::testing::Values(
        ColourModelCase{"grey8",
                        {.width = 2, .bitDepth = 8, .colorType = 0, .rows = {{100, 0}}},
                        {100, 100, 100, 255, 0, 0, 0, 255}},
        ColourModelCase{
            "rgb8",
            {.width = 2, .bitDepth = 8, .colorType = 2, .rows = {{1, 2, 3, 250, 251, 252}}},
            {3, 2, 1, 255, 252, 251, 250, 255}},
        ColourModelCase{"grey16",
                        {.bitDepth = 16, .colorType = 0, .rows = {{0xAB, 0xCD}}},
                        {0xAB, 0xAB, 0xAB, 0xFF}},
        // 1-bit grey: the set bit is white, the clear one black.
        ColourModelCase{"grey1",
                        {.width = 2, .bitDepth = 1, .colorType = 0, .rows = {{0x80}}},
                        {255, 255, 255, 255, 0, 0, 0, 255}},
        // 100 at alpha 128: floor(floor(100*257*128/255)/256) = 50.
        ColourModelCase{
            "greyAlpha8", {.bitDepth = 8, .colorType = 4, .rows = {{100, 128}}}, {50, 50, 50, 128}},
        // Palette red with tRNS alpha 128 becomes 128; the entry without tRNS is opaque.
        ColourModelCase{"paletteWithTransparency",
                        {.width = 2,
                         .bitDepth = 8,
                         .colorType = 3,
                         .palette = {255, 0, 0, 0, 0, 255},
                         .transparency = {128},
                         .rows = {{0, 1}}},
                        {0, 0, 128, 128, 255, 0, 0, 255}},
        // Colour key (0, 255, 0) is transparent, any other colour opaque.
        ColourModelCase{"rgb8WithColourKey",
                        {.width = 2,
                         .bitDepth = 8,
                         .colorType = 2,
                         .transparency = {0, 0, 0, 255, 0, 0},
                         .rows = {{0, 255, 0, 1, 2, 3}}},
                        {0, 0, 0, 0, 3, 2, 1, 255}},
        // 16-bit opaque keeps the high bytes.
        ColourModelCase{
            "rgb16",
            {.bitDepth = 16, .colorType = 2, .rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}}},
            {0xFF, 0xAB, 0x12, 0xFF}},
        // 16-bit with alpha 0x8000: red 0x1234 * 0x8000 / 0xFFFF = 0x091A, blue 0xFFFF gives
        // 0x8000; the high bytes are stored.
        ColourModelCase{"rgba16",
                        {.bitDepth = 16,
                         .colorType = 6,
                         .rows = {{0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00}}},
                        {0x80, 0x00, 0x09, 0x80}}),
    [](const auto& c) { return c.param.name; });

TEST(DecodePng, InterlacedAndProgressiveRowsGiveTheSamePixels) {
  PngSpec spec{.width = 5, .height = 3};
  for (std::uint8_t y = 0; y < 3; ++y) {
    Bytes row;
    for (std::uint8_t x = 0; x < 5; ++x) {
      row.insert(row.end(), {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 80),
                             static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(200 + x)});
    }
    spec.rows.push_back(row);
  }
  PngSpec interlaced = spec;
  interlaced.interlaced = true;
  EXPECT_NE(makePng(spec), makePng(interlaced));
  EXPECT_EQ(dibOf(interlaced), dibOf(spec));
}

TEST(Rgba8Of, KeepsTheHighByteOfEachStraightSample) {
  const Rgba64Image image{2, 1, {0x1234, 0xABCD, 0x00FF, 0x8000, 0xFFFF, 0, 0x0100, 0}};
  EXPECT_EQ(rgba8Of(image), (Bytes{0x12, 0xAB, 0x00, 0x80, 0xFF, 0x00, 0x01, 0x00}));
}

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/files/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes withCorruptedByte(Bytes bytes, std::size_t at) {
  bytes[at] ^= 0xFF;
  return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct FailureCase {
  std::string name;
  std::string data;  // what the views send
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
  return out << c.name;
}

class ClipboardFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClipboardFailures, CarryTheirMessage) {
  const Expected<Rgba64Image> image = decodeClipboardPng(GetParam().data);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error(), GetParam().message);
}

const Bytes kRedPixel = makePng({.rows = {rgbaRow({{255, 0, 0, 255}})}});

INSTANTIATE_TEST_SUITE_P(
    Messages, ClipboardFailures,
    ::testing::Values(
        FailureCase{"emptyText", "", "图片数据为空"},
        FailureCase{"notBase64", "这不是图片", "图片数据解码失败: 不是有效的 base64"},
        FailureCase{"lineBreak", encodeBase64(kRedPixel).insert(4, "\n"),
                    "图片数据解码失败: 不是有效的 base64"},
        FailureCase{"missingPadding", "Zm9vYg", "图片数据解码失败: 不是有效的 base64"},
        FailureCase{"jpeg", encodeBase64(fixture("two_red_pixels.jpg")),
                    "PNG 解码失败: Not a PNG file"},
        FailureCase{"cutOff", encodeBase64(Bytes(kRedPixel.begin(), kRedPixel.begin() + 40)),
                    "PNG 解码失败: unexpected end of data"},
        // Byte 29 is the last byte of the header chunk's CRC.
        FailureCase{"headerCrc", encodeBase64(withCorruptedByte(kRedPixel, 29)),
                    "PNG 解码失败: IHDR: CRC error"},
        FailureCase{"badDeflate",
                    encodeBase64(concat(
                        {testing::pngSignature(),
                         testing::pngChunk("IHDR", testing::pngHeaderData(1, 1, 8, 6, false)),
                         testing::pngChunk("IDAT", {0x78, 0x9c, 0xff, 0xff, 0xff}),
                         testing::pngChunk("IEND", {})})),
                    "PNG 解码失败: IDAT: invalid block type"},
        // A header for 100000 x 100000 pixels with next to no data is refused before any
        // memory is taken for it.
        FailureCase{
            "hugeHeaderTinyData",
            encodeBase64(concat(
                {testing::pngSignature(),
                 testing::pngChunk("IHDR", testing::pngHeaderData(100000, 100000, 8, 6, false)),
                 testing::pngChunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
                 testing::pngChunk("IEND", {})})),
            "PNG 解码失败: image data too small for its size"}),
    [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace mqdz::files
