#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/decode/decode_jpeg.h"
#include "engine/decode/decode_pixels.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/pipeline/compress.h"
#include "support/test_files.h"

// A JPEG without orientation to apply goes from decoder to encoder a band of rows at a time. It
// must come out exactly as when the whole picture is decoded first and then encoded, and fail
// exactly as that decode fails.

namespace mqdz {
namespace {

constexpr int kQuality = 70;

// The whole-picture path: decode everything (orientation applied), then encode.
Expected<Bytes> wholePicture(const Bytes& bytes) {
  auto pixels = decodeToPixels(bytes);
  if (!pixels) return pixels.failure();
  return encodeJpeg(*pixels, kQuality);
}

Expected<Compressed> compressAsJpeg(const Bytes& bytes) {
  return compressByFormat({"photo.jpg", "image/jpeg", bytes}, {kQuality, 256}, nullptr);
}

std::string testName(std::string file) {
  for (char& c : file) {
    if (c == '.' || c == '/') c = '_';
  }
  return file;
}

class CompressJpegStreamed : public testing::TestWithParam<std::string> {};

TEST_P(CompressJpegStreamed, IsByteIdenticalToTheWholePicturePath) {
  const Bytes source = test::readFixture(GetParam());
  const Expected<Bytes> whole = wholePicture(source);
  ASSERT_TRUE(whole.ok()) << whole.error();
  const Expected<Compressed> streamed = compressAsJpeg(source);
  ASSERT_TRUE(streamed.ok()) << streamed.error();
  EXPECT_EQ(streamed->mimeType, "image/jpeg");
  EXPECT_TRUE(streamed->bytes == *whole)
      << "streamed " << streamed->bytes.size() << " bytes, whole picture " << whole->size();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CompressJpegStreamed,
    testing::Values("compress/photo_plain_96x64.jpg",  // 4:2:0, as cameras write
                    "decode/photo_baseline.jpg",       // 4:4:4
                    "decode/photo_progressive.jpg", "decode/photo_420_61x35_partial_blocks.jpg",
                    "decode/photo_420_restart_marker_every_block_row.jpg", "decode/one_pixel.jpg",
                    "decode/grey_plain.jpg", "decode/grey_linear_gamma_profile.jpg",
                    "decode/cmyk_plain.jpg", "decode/cmyk_adobe_inverted.jpg",
                    "decode/ycck_adobe_inverted.jpg", "decode/cmyk_plain_press_profile.jpg",
                    "decode/cmyk_adobe_inverted_press_profile.jpg", "decode/icc_display_p3.jpg",
                    "decode/icc_display_p3_in_3_markers_out_of_order.jpg",
                    "decode/icc_garbage_profile.jpg", "decode/extraneous_bytes_between_markers.jpg",
                    // EXIF present, orientation 1 or untrustworthy: nothing to turn.
                    "decode/orientation_1_upright.jpg", "decode/exif_ifd_offset_past_end.jpg",
                    // Turned first, through the whole-picture path.
                    "decode/orientation_6_portrait_stored_landscape.jpg",
                    "decode/orientation_3_upside_down.jpg",
                    // PNG bytes under a JPEG name are sniffed, decoded as PNG, written as JPEG.
                    "compress/one_red_pixel.png", "decode/photo.png"),
    [](const auto& tested) { return testName(tested.param); });

// Stored landscape, shown portrait: the output must be the shown picture.
TEST(CompressJpegTurned, OrientedPictureComesOutTurned) {
  const Expected<Compressed> out =
      compressAsJpeg(test::readFixture("decode/orientation_6_portrait_stored_landscape.jpg"));
  ASSERT_TRUE(out.ok()) << out.error();
  const Expected<Pixels> shown = decodeToPixels(out->bytes);
  ASSERT_TRUE(shown.ok()) << shown.error();
  EXPECT_EQ(shown->width, 16);
  EXPECT_EQ(shown->height, 32);
  // Top left is red once turned upright.
  EXPECT_GT(shown->rgba[(4 * 16 + 4) * 4], 200);
  EXPECT_LT(shown->rgba[(4 * 16 + 4) * 4 + 1], 60);
}

// ---- failures ---------------------------------------------------------------------------------

// The failure text the whole-picture path gives, which the streamed path must repeat.
std::string wholePictureFailure(const Bytes& bytes) {
  const Expected<Pixels> pixels = decodeToPixels(bytes);
  return pixels.ok() ? "" : pixels.error();
}

class CompressJpegStreamedFailure : public testing::TestWithParam<std::string> {};

TEST_P(CompressJpegStreamedFailure, FailsWithTheDecodersTextAndNoOutput) {
  const Bytes source = test::readFixture(GetParam());
  const std::string expected = wholePictureFailure(source);
  ASSERT_FALSE(expected.empty()) << "the fixture decodes";
  const Expected<Compressed> out = compressAsJpeg(source);
  ASSERT_FALSE(out.ok()) << out->bytes.size() << " bytes came out";
  EXPECT_EQ(out.error(), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CompressJpegStreamedFailure,
                         testing::Values("decode/truncated_photo_baseline.jpg",
                                         "decode/truncated_photo_progressive.jpg",
                                         "decode/eoi_inside_scan_data.jpg",
                                         "decode/sof_claims_60000x60000.jpg",
                                         "decode/sof_width_0.jpg", "decode/two_components.jpg",
                                         "decode/progressive_511_scans.jpg"),
                         [](const auto& tested) { return testName(tested.param); });

// Every cut of a real file is damaged somewhere: in the header, in the middle of the rows, in the
// last row or just before the end marker, where only the end-of-data check can tell.
TEST(CompressJpegStreamedDamage, EveryPrefixFailsAsTheWholeDecodeDoes) {
  for (const char* fixture : {"decode/photo_420_restart_marker_every_block_row.jpg",
                              "decode/photo_baseline.jpg", "decode/photo_progressive.jpg"}) {
    const Bytes whole = test::readFixture(fixture);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 3; size < whole.size(); size += 7) sizes.push_back(size);
    for (std::size_t cut = 1; cut <= 4; ++cut) sizes.push_back(whole.size() - cut);
    for (const std::size_t size : sizes) {
      const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      const Expected<Compressed> out = compressAsJpeg(prefix);
      ASSERT_FALSE(out.ok()) << fixture << ": prefix of " << size << " bytes compressed";
      ASSERT_EQ(out.error(), wholePictureFailure(prefix)) << fixture << ", " << size << " bytes";
    }
  }
}

// Damage the decoder meets only after every earlier band went to the encoder: in the last block
// row, or after the last row, where only the end-of-data check sees it.
TEST(CompressJpegStreamedDamage, DamageAtTheEndStopsTheEncode) {
  const Bytes intact = test::readFixture("decode/photo_420_restart_marker_every_block_row.jpg");
  struct Damage {
    const char* what;
    std::size_t at;  // from the end
    std::uint8_t marker;
    const char* messageStart;
  };
  const Damage damages[] = {
      {"an end marker inside the last block row", 12, 0xD9, "JPEG 文件不完整或已损坏: "},
      {"a second start marker for the end marker", 2, 0xD8, "JPEG 解码失败: "},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Bytes damaged = intact;
    damaged[damaged.size() - d.at] = 0xFF;
    damaged[damaged.size() - d.at + 1] = d.marker;
    const std::string expected = wholePictureFailure(damaged);
    ASSERT_EQ(expected.rfind(d.messageStart, 0), 0u) << expected;
    const Expected<Compressed> out = compressAsJpeg(damaged);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), expected);
  }
}

// ---- the row reader ---------------------------------------------------------------------------

struct BandCase {
  std::string fixture;
  int bandRows;
  friend void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.fixture << " in bands of " << c.bandRows;
  }
};

class JpegRowReaderBands : public testing::TestWithParam<BandCase> {};

// Whatever the band height, each row comes out as the whole decode has it.
TEST_P(JpegRowReaderBands, RowsMatchTheWholeDecode) {
  const Bytes source = test::readFixture(GetParam().fixture);
  const Expected<Pixels> whole = decodeToPixels(source);
  ASSERT_TRUE(whole.ok()) << whole.error();
  auto reader = JpegRowReader::open(source);
  ASSERT_TRUE(reader.ok()) << reader.error();
  ASSERT_EQ(reader->orientation(), 1);
  ASSERT_EQ(reader->size().width, whole->width);
  ASSERT_EQ(reader->size().height, whole->height);
  const std::size_t stride = static_cast<std::size_t>(whole->width) * 4;
  Bytes band(stride * static_cast<std::size_t>(GetParam().bandRows));
  for (int y = 0; y < whole->height; y += GetParam().bandRows) {
    const int count = std::min(GetParam().bandRows, whole->height - y);
    const Status read = reader->read(band, count);
    ASSERT_TRUE(read.ok()) << "rows from " << y << ": " << read.error();
    const auto expected = whole->rgba.begin() + static_cast<std::ptrdiff_t>(y * stride);
    ASSERT_TRUE(std::equal(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(count * stride),
                           expected))
        << "rows from " << y;
  }
  // Past the last row there is nothing more to read.
  EXPECT_FALSE(reader->read(band, 1).ok());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegRowReaderBands,
                         testing::Values(BandCase{"decode/grey_linear_gamma_profile.jpg", 1},
                                         BandCase{"decode/grey_plain.jpg", 5},
                                         BandCase{"decode/cmyk_adobe_inverted_press_profile.jpg",
                                                  3},
                                         BandCase{"decode/ycck_adobe_inverted.jpg", 32},
                                         BandCase{"decode/icc_display_p3.jpg", 7},
                                         BandCase{"decode/photo_420_61x35_partial_blocks.jpg", 16},
                                         BandCase{"decode/photo_progressive.jpg", 64},
                                         BandCase{"decode/one_pixel.jpg", 1}));

TEST(JpegRowReaderFailure, AFailureIsFinalAndKeepsItsText) {
  auto reader = JpegRowReader::open(test::readFixture("decode/eoi_inside_scan_data.jpg"));
  ASSERT_TRUE(reader.ok()) << reader.error();
  const std::size_t stride = static_cast<std::size_t>(reader->size().width) * 4;
  Bytes band(stride);
  Status read = okStatus();
  int rows = 0;
  while (rows < reader->size().height && (read = reader->read(band, 1)).ok()) ++rows;
  ASSERT_FALSE(read.ok()) << "all rows read";
  EXPECT_EQ(read.error().rfind("JPEG 文件不完整或已损坏: Corrupt JPEG data", 0), 0u)
      << read.error();
  const Status again = reader->read(band, 1);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), read.error());
}

}  // namespace
}  // namespace mqdz
