/*
 * Feeds image bytes to decodeToPixels and checks what comes back: the dimensions and buffer length
 * for pictures it recognises, an exact message for input it refuses. Two parameterised suites hold
 * the tables, one of fixture files and one of byte strings built in place. A separate test between
 * them settles which wins when name and content disagree. The decoder is handed bytes alone, so a
 * file name reaches only the fixture lookup and the test labels.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/decode/decode_pixels.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

struct FormatCase {
  std::string file;
  int width;
  int height;
  // gtest finds this by argument-dependent lookup and uses it to print the parameter, so a failing
  // case is reported by its file.
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file; }
};

class DecodeSniff : public testing::TestWithParam<FormatCase> {};

TEST_P(DecodeSniff, RecognisesTheFormatFromTheBytes) {
  const Expected<Pixels> pixels = decodeToPixels(test::readFixture("decode/" + GetParam().file));
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  EXPECT_EQ(pixels->width, GetParam().width);
  EXPECT_EQ(pixels->height, GetParam().height);
  // Four bytes per pixel and no row padding: the 4 x 13 GIF must give 208 bytes.
  EXPECT_EQ(pixels->rgba.size(),
            static_cast<std::size_t>(GetParam().width) * GetParam().height * 4);
}

INSTANTIATE_TEST_SUITE_P(
    DecodeFiles, DecodeSniff,
    testing::Values(FormatCase{"photo_baseline.jpg", 64, 64}, FormatCase{"photo.png", 64, 64},
                    FormatCase{"gif_interlaced_row_colours.gif", 4, 13},
                    FormatCase{"gif_first_frame_offset_transparent.gif", 16, 12}),
    [](const auto& tested) {
      std::string name = tested.param.file;
      for (char& c : name) {
        // gtest allows only letters, digits and underscores in these names, so photo.png becomes
        // photo_png.
        if (c == '.') c = '_';
      }
      return name;
    });

// A JPEG saved as .png is still a JPEG: upright portrait red, green over blue, yellow.
TEST(DecodeSniffByContent, JpegBytesWithAPngNameDecodeAsJpeg) {
  const Bytes bytes = test::readFixture("decode/jpeg_bytes_named_as.png");
  const Expected<Pixels> pixels = decodeToPixels(bytes);
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  ASSERT_EQ(pixels->width, 16);
  ASSERT_EQ(pixels->height, 32);
  // Red is the first of a pixel's four bytes: (4, 8) in a 16 wide picture is byte (8 * 16 + 4) * 4
  // = 528.
  const auto red = [&](int x, int y) { return pixels->rgba[(y * 16u + x) * 4]; };
  EXPECT_GT(red(4, 8), 240);    // red quadrant
  EXPECT_LT(red(12, 8), 15);    // green quadrant
  EXPECT_GT(red(12, 24), 240);  // yellow quadrant
  EXPECT_EQ(decodePng(bytes).error(), "不是 PNG 图片");
}

struct RefusedCase {
  std::string name;
  Bytes bytes;
  std::string message;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeSniffRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(DecodeSniffRefused, FailsWithAClearMessage) {
  const Expected<Pixels> pixels = decodeToPixels(GetParam().bytes);
  ASSERT_FALSE(pixels.ok());
  EXPECT_EQ(pixels.error(), GetParam().message);
}

const std::string kUnknown = "无法识别的图片格式";

// Several inputs are near misses: a JPEG start with nothing after it, six of the eight PNG
// signature bytes, and a GIF version that is neither 87a nor 89a.
INSTANTIATE_TEST_SUITE_P(
    DecodeInputs, DecodeSniffRefused,
    testing::Values(RefusedCase{"zero_bytes", {}, "图片文件为空"},
                    RefusedCase{"text", test::bytesOf("just some text, not a picture\n"), kUnknown},
                    RefusedCase{"jpeg_soi_without_marker", {0xFF, 0xD8}, kUnknown},
                    RefusedCase{"png_signature_cut", {0x89, 'P', 'N', 'G', '\r', '\n'}, kUnknown},
                    RefusedCase{"gif_unknown_version", test::bytesOf("GIF88a\x01\x00\x01\x00"),
                                kUnknown},
                    RefusedCase{"bmp", test::bytesOf("BM\x3a\x00\x00\x00"), kUnknown}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace mqdz
