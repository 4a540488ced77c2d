#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using Rgba = std::array<int, 4>;

constexpr Rgba kClear = {0, 0, 0, 0};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

Pixels decodeOk(const Bytes& bytes, const std::string& name = "") {
  const Expected<Pixels> pixels = decodeToPixels(bytes);
  EXPECT_TRUE(pixels.ok()) << name << ": " << pixels.error();
  return pixels.ok() ? pixels.value() : Pixels{};
}

Pixels decodeFixture(const std::string& name) {
  return decodeOk(test::readFixture("decode/" + name), name);
}

// Checks every pixel against `expected(x, y)`; GIF is lossless, so exactly.
void expectEveryPixel(const Pixels& p, const std::function<Rgba(int, int)>& expected) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 4;
      const Rgba actual = {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
      ASSERT_EQ(actual, expected(x, y)) << "at (" << x << ", " << y << ")";
    }
  }
}

// Screen 16×12. Frame one, 8×4 at (4, 6), local colour map, colour 3 transparent; each of its rows
// reads transparent ×2, red ×2, green ×2, blue ×2. Frame two would paint the screen white.
TEST(DecodeGif, FirstFrameAtItsOffsetOnATransparentScreen) {
  const Pixels p = decodeFixture("gif_first_frame_offset_transparent.gif");
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 12);
  expectEveryPixel(p, [](int x, int y) {
    if (y < 6 || y >= 10 || x < 6 || x >= 12) return kClear;
    return x < 8 ? kRed : x < 10 ? kGreen : kBlue;
  });
}

// 4×13, interlaced, row y in global colour y = (16y, 255 - 16y, 8y + 3).
TEST(DecodeGif, InterlacedRowsLandInPlace) {
  const Pixels p = decodeFixture("gif_interlaced_row_colours.gif");
  ASSERT_EQ(p.width, 4);
  ASSERT_EQ(p.height, 13);
  expectEveryPixel(p, [](int, int y) { return Rgba{16 * y, 255 - 16 * y, 8 * y + 3, 255}; });
}

// An 8×8 red frame at (4, 4) on an 8×8 screen: only its top-left quarter is on screen.
TEST(DecodeGif, FramePastTheScreenEdgeIsClipped) {
  const Pixels p = decodeFixture("gif_frame_past_screen_edge.gif");
  ASSERT_EQ(p.width, 8);
  ASSERT_EQ(p.height, 8);
  expectEveryPixel(p, [](int x, int y) { return x >= 4 && y >= 4 ? kRed : kClear; });
}

TEST(DecodeGif, ZeroSizedScreenTakesTheFramesSize) {
  const Pixels p = decodeFixture("gif_zero_screen_uses_frame_size.gif");
  ASSERT_EQ(p.width, 6);
  ASSERT_EQ(p.height, 3);
  expectEveryPixel(p, [](int, int) { return kWhite; });
}

struct FailureCase {
  std::string file;
  std::string messageStart;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.file; }
};

class DecodeGifFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeGifFailure, FailsWithAClearMessage) {
  const Expected<Pixels> pixels = decodeToPixels(test::readFixture("decode/" + GetParam().file));
  ASSERT_FALSE(pixels.ok());
  EXPECT_EQ(pixels.error().rfind(GetParam().messageStart, 0), 0u) << pixels.error();
}

INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodeGifFailure,
    testing::Values(FailureCase{"gif_truncated_in_first_image.gif", "GIF 文件不完整或已损坏: "},
                    FailureCase{"gif_screen_65535x65535.gif",
                                "图片尺寸过大 (65535×65535)，超过 268435456 像素的上限"},
                    FailureCase{"gif_no_image.gif", "GIF 文件中没有图像"},
                    FailureCase{"gif_zero_sized.gif", "图片尺寸无效 (0×0)"}),
    [](const auto& tested) {
      std::string name = tested.param.file;
      return name.substr(0, name.find('.'));
    });

// Any cut before the first image's data is complete fails; only the trailer may be missing.
TEST(DecodeGifDamage, EveryPrefixEndingInsideTheFirstImageFails) {
  const Bytes whole = test::readFixture("decode/gif_interlaced_row_colours.gif");
  ASSERT_EQ(whole.back(), ';');
  ASSERT_TRUE(decodeToPixels(ByteView(whole).first(whole.size() - 1)).ok());
  for (std::size_t size = 6; size < whole.size() - 1; ++size) {
    const Expected<Pixels> pixels = decodeToPixels(ByteView(whole).first(size));
    ASSERT_FALSE(pixels.ok()) << "prefix of " << size << " bytes decoded";
    EXPECT_EQ(pixels.error().rfind("GIF ", 0), 0u) << pixels.error();
  }
}

// 16000×16000 claimed (under the pixel limit) with two bytes of image data.
TEST(DecodeGifDamage, FrameClaimingMorePixelsThanItsDataCanHoldFails) {
  Bytes bytes = {'G', 'I', 'F', '8', '9', 'a'};
  const auto add = [&bytes](std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
  };
  add({0x80, 0x3E, 0x80, 0x3E, 0x80, 0, 0});          // screen with a map of two colours
  add({0, 0, 0, 255, 255, 255});                      // the map
  add({',', 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 0});  // the frame, no map of its own
  add({2, 2, 0x44, 0x01, 0, ';'});                    // code size, one sub-block, end
  const Expected<Pixels> pixels = decodeToPixels(bytes);
  ASSERT_FALSE(pixels.ok());
  EXPECT_EQ(pixels.error().rfind("GIF 文件不完整或已损坏: ", 0), 0u) << pixels.error();
}

int appendTo(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A single colour is LZW's densest case: the check on the data's size must still let it through.
TEST(DecodeGif, SolidFrameOfFewBytesPerPixelDecodes) {
  constexpr int kSide = 3000;
  Bytes bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, appendTo, &error);
  ASSERT_NE(gif, nullptr);
  const GifColorType colours[2] = {{0, 0, 0}, {0, 255, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  ASSERT_EQ(EGifPutScreenDesc(gif, kSide, kSide, 1, 0, map), GIF_OK);
  ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr), GIF_OK);
  std::vector<GifPixelType> row(kSide, 1);
  for (int y = 0; y < kSide; ++y) ASSERT_EQ(EGifPutLine(gif, row.data(), kSide), GIF_OK);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);

  const Pixels p = decodeOk(bytes);
  ASSERT_EQ(p.width, kSide);
  ASSERT_EQ(p.height, kSide);
  const std::size_t last = p.rgba.size() - 4;
  EXPECT_EQ((Rgba{p.rgba[last], p.rgba[last + 1], p.rgba[last + 2], p.rgba[last + 3]}), kGreen);
}

}  // namespace
}  // namespace mqdz
