/*
 * Checks that a PNG sent as base64 text comes back as straight RGBA, four bytes a pixel, or as the
 * right error text. The success tests describe an image in a PngSpec, turn it into text through
 * makePng and encodeBase64, and compare what decodeClipboardPng returns with pixels worked out
 * separately. The failure tests hand text straight to the decoder, much of it made by damaging one
 * valid image. Colour models and failures are tables that feed parameterised suites, where the
 * name of a case becomes part of the test's name.
 */
#include "files/clipboard_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "files/base64.h"
#include "support/png_maker.h"

namespace mqdz::files {
namespace {

using testing::makePng;
using testing::PngSpec;
using testing::rgbaRow;

// Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
// returns one. A failed decode is recorded here, and the caller goes on with an empty image
// instead of reading a value that is not there.
RgbaImage decoded(const PngSpec& spec) {
  Expected<RgbaImage> image = decodeClipboardPng(encodeBase64(makePng(spec)));
  EXPECT_TRUE(image.ok()) << image.error();
  return image.ok() ? std::move(image).value() : RgbaImage{};
}

// A decoder that passed through premultiplied alpha would lose colour here: at alpha 0 every
// colour would turn black, and at alpha 1 the 256 levels of a channel would shrink to two.
TEST(DecodeClipboardPng, KeepsStraightColourAndAlphaOfEveryPixel) {
  // Column x carries colour x, row y alpha y: all 65536 pairs in one image.
  PngSpec spec{.width = 256, .height = 256};
  for (int alpha = 0; alpha < 256; ++alpha) {
    Bytes row;
    for (int c = 0; c < 256; ++c) {
      // The three colour channels differ in most columns, so swapped channels show up: column 30
      // holds red 30, green 225 and blue 10.
      row.insert(row.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                             static_cast<std::uint8_t>(c / 3), static_cast<std::uint8_t>(alpha)});
    }
    spec.rows.push_back(row);
  }
  const RgbaImage image = decoded(spec);
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.height, 256u);
  // Decoded rows follow each other without padding, so the expected bytes are the rows laid end to
  // end, 256 x 256 x 4 = 262144 of them.
  Bytes expected;
  for (const Bytes& row : spec.rows) expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(image.rgba, expected);
}

struct ColourModelCase {
  std::string name;
  PngSpec spec;
  Bytes rgba;  // expected pixels, red green blue alpha
};

// gtest prints a parameter through this operator, so a failure shows the name of the case and not
// a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const ColourModelCase& c) {
  return out << c.name;
}

class ColourModels : public ::testing::TestWithParam<ColourModelCase> {};

TEST_P(ColourModels, AreExpandedToStraightRgba) {
  const RgbaImage image = decoded(GetParam().spec);
  EXPECT_EQ(image.width, GetParam().spec.width);
  EXPECT_EQ(image.height, GetParam().spec.height);
  EXPECT_EQ(image.rgba, GetParam().rgba);
}

// Rows hold raw PNG samples, and colorType is the code from the PNG format: 0 grey, 2 RGB, 3
// palette, 4 grey with alpha, 6 RGBA. Grey is copied into three channels and a missing alpha
// becomes 255, so grey 100 gives 100, 100, 100, 255. A colour key is stored as two bytes per
// channel even for 8-bit images, which is why 0, 0, 0, 255, 0, 0 means green 255; the matching
// pixel keeps its colour and only its alpha drops to 0.
INSTANTIATE_TEST_SUITE_P(
    Png, ColourModels,
    ::testing::Values(
        ColourModelCase{"grey8",
                        {.width = 2, .bitDepth = 8, .colorType = 0, .rows = {{100, 0}}},
                        {100, 100, 100, 255, 0, 0, 0, 255}},
        ColourModelCase{
            "rgb8",
            {.width = 2, .bitDepth = 8, .colorType = 2, .rows = {{1, 2, 3, 250, 251, 252}}},
            {1, 2, 3, 255, 250, 251, 252, 255}},
        ColourModelCase{"grey16",
                        {.bitDepth = 16, .colorType = 0, .rows = {{0xAB, 0xCD}}},
                        {0xAB, 0xAB, 0xAB, 0xFF}},
        // 1-bit grey: the set bit is white, the clear one black.
        ColourModelCase{"grey1",
                        {.width = 2, .bitDepth = 1, .colorType = 0, .rows = {{0x80}}},
                        {255, 255, 255, 255, 0, 0, 0, 255}},
        ColourModelCase{"greyAlpha8",
                        {.bitDepth = 8, .colorType = 4, .rows = {{100, 128}}},
                        {100, 100, 100, 128}},
        // Palette red with tRNS alpha 128; the entry without tRNS is opaque.
        ColourModelCase{"paletteWithTransparency",
                        {.width = 2,
                         .bitDepth = 8,
                         .colorType = 3,
                         .palette = {255, 0, 0, 0, 0, 255},
                         .transparency = {128},
                         .rows = {{0, 1}}},
                        {255, 0, 0, 128, 0, 0, 255, 255}},
        // Colour key (0, 255, 0) is transparent, any other colour opaque.
        ColourModelCase{"rgb8WithColourKey",
                        {.width = 2,
                         .bitDepth = 8,
                         .colorType = 2,
                         .transparency = {0, 0, 0, 255, 0, 0},
                         .rows = {{0, 255, 0, 1, 2, 3}}},
                        {0, 255, 0, 0, 1, 2, 3, 255}},
        // 16-bit samples keep their high bytes.
        ColourModelCase{
            "rgb16",
            {.bitDepth = 16, .colorType = 2, .rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}}},
            {0x12, 0xAB, 0xFF, 0xFF}},
        ColourModelCase{"rgba16",
                        {.bitDepth = 16,
                         .colorType = 6,
                         .rows = {{0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00}}},
                        {0x12, 0x00, 0xFF, 0x80}}),
    [](const auto& c) { return c.param.name; });

// PNG interlacing spreads the pixels over seven passes. At 5 x 3 the third pass, which starts at
// row 4, has no pixels, so empty passes are covered too.
TEST(DecodeClipboardPng, InterlacedAndProgressiveRowsGiveTheSamePixels) {
  PngSpec spec{.width = 5, .height = 3};
  for (std::uint8_t y = 0; y < 3; ++y) {
    Bytes row;
    for (std::uint8_t x = 0; x < 5; ++x) {
      // Red and green together identify the position, so a pixel put in the wrong place changes
      // the result. The largest values, 200, 160, 6 and 204, all fit in a byte.
      row.insert(row.end(), {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 80),
                             static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(200 + x)});
    }
    spec.rows.push_back(row);
  }
  PngSpec interlaced = spec;
  interlaced.interlaced = true;
  // If makePng ignored the flag, both files would be equal and the comparison below would prove
  // nothing.
  EXPECT_NE(makePng(spec), makePng(interlaced));
  const RgbaImage plain = decoded(spec);
  EXPECT_EQ(plain.rgba.size(), 5u * 3u * 4u);
  EXPECT_EQ(decoded(interlaced).rgba, plain.rgba);
}

// A file that cannot be opened reads as no bytes; the jpeg case would then get the message for
// empty text and fail.
Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(MQDZ_FIXTURES) + "/files/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Flipping all eight bits guarantees a different byte. The parameter is a copy, so the caller's
// image stays whole; the offset must lie inside it.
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
  std::string data;     // what the views send
  std::string message;  // the whole text, or its beginning when it ends in ": "
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
  return out << c.name;
}

class ClipboardFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClipboardFailures, CarryTheirMessage) {
  const Expected<RgbaImage> image = decodeClipboardPng(GetParam().data);
  ASSERT_FALSE(image.ok());
  const std::string& message = GetParam().message;
  if (message.ends_with(": ")) {
    // The rest is the PNG loader's own text.
    EXPECT_TRUE(image.error().starts_with(message)) << image.error();
    // Without this, the bare beginning with no reason after it would pass.
    EXPECT_GT(image.error().size(), message.size()) << image.error();
  } else {
    EXPECT_EQ(image.error(), message);
  }
}

// A valid image, so the cases built from it fail because of the damage done to them.
const Bytes kRedPixel = makePng({.rows = {rgbaRow({{255, 0, 0, 255}})}});

// The signature takes 8 bytes and the header chunk 25, with its CRC at offsets 29 to 32. A cut at
// 40 therefore leaves the header whole and breaks off in the chunk after it.
INSTANTIATE_TEST_SUITE_P(
    Messages, ClipboardFailures,
    ::testing::Values(
        FailureCase{"emptyText", "", "图片数据为空"},
        FailureCase{"notBase64", "这不是图片", "图片数据解码失败: 不是有效的 base64"},
        FailureCase{"lineBreak", encodeBase64(kRedPixel).insert(4, "\n"),
                    "图片数据解码失败: 不是有效的 base64"},
        FailureCase{"missingPadding", "Zm9vYg", "图片数据解码失败: 不是有效的 base64"},
        FailureCase{"jpeg", encodeBase64(fixture("two_red_pixels.jpg")), "PNG 解码失败: "},
        FailureCase{"cutOff", encodeBase64(Bytes(kRedPixel.begin(), kRedPixel.begin() + 40)),
                    "PNG 解码失败: "},
        // Byte 29 is the last byte of the header chunk's CRC.
        FailureCase{"headerCrc", encodeBase64(withCorruptedByte(kRedPixel, 29)), "PNG 解码失败: "},
        // A header for 100000 x 100000 pixels is refused before any memory is taken for it.
        FailureCase{
            "hugeHeaderTinyData",
            encodeBase64(concat(
                {testing::pngSignature(),
                 testing::pngChunk("IHDR", testing::pngHeaderData(100000, 100000, 8, 6, false)),
                 testing::pngChunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
                 testing::pngChunk("IEND", {})})),
            "PNG 解码失败: 图片尺寸过大"}),
    [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace mqdz::files
