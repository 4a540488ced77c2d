/*
 * Tests EXIF orientation parsing, pixel turning and the size limit on inputs built in memory.
 * exifBlock writes a small APP1 payload in either byte order, and withByte and cutTo spoil copies
 * of it, so a parser case can break one known spot. The turning cases send a six-pixel labelled
 * image through applyOrientation and compare where the labels land. The size cases compare whole
 * error texts, so a new limit or wording has to be changed here too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/decode/exif_orientation.h"

namespace mqdz {
namespace {

// ---- exifOrientation --------------------------------------------------------------------------

struct IfdEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // SHORT values sit in the first two bytes of the field
};

// An APP1 payload: "Exif\0\0", a TIFF header and IFD0 with `entries` (claiming `count` of them).
Bytes exifBlock(bool bigEndian, const std::vector<IfdEntry>& entries, std::uint32_t ifdOffset = 8,
                int count = -1) {
  Bytes block = {'E', 'x', 'i', 'f', 0, 0};
  // Takes 32 bits so that u32 can hand over its halves; the casts keep only the low 16. 0x0112
  // becomes 12 01 in little endian and 01 12 in big endian.
  const auto u16 = [&](std::uint32_t v) {
    const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
    block.push_back(bigEndian ? hi : lo);
    block.push_back(bigEndian ? lo : hi);
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(bigEndian ? v >> 16 : v & 0xFFFF);
    u16(bigEndian ? v & 0xFFFF : v >> 16);
  };
  block.push_back(bigEndian ? 'M' : 'I');
  block.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  // Counted from the TIFF header, not from the block: 8 means byte 14 of the block. The entries
  // are written there whatever offset is claimed.
  u32(ifdOffset);
  // A negative count stands for the true number of entries; a case may claim 65535 while the block
  // holds one.
  u16(count < 0 ? static_cast<std::uint32_t>(entries.size()) : static_cast<std::uint32_t>(count));
  for (const IfdEntry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    // A SHORT fills the first two bytes of the field in both byte orders. As a big-endian u32, 6
    // would be 00 00 00 06 and read as 0; this gives 00 06 00 00. The zero pair keeps the entry at
    // 12 bytes.
    if (e.type == 3) {
      u16(e.value);
      u16(0);
    } else {
      u32(e.value);
    }
  }
  u32(0);
  return block;
}

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;
// Five characters do not fit the four-byte field, so 100 is an offset, and it points past the end
// of these small blocks. The parser has to step over the entry without needing it.
constexpr IfdEntry kMake{0x010F, 2, 5, 100};

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes cutTo(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct ExifCase {
  std::string name;
  Bytes app1;
  int expected;
  friend void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeExifOrientation : public testing::TestWithParam<ExifCase> {};

TEST_P(DecodeExifOrientation, ReadsTheTagOrFallsBackToUpright) {
  EXPECT_EQ(exifOrientation(GetParam().app1), GetParam().expected);
}

// 44 bytes: Exif mark at 0, TIFF header at 6, entry count at 14, kMake at 16, orientation entry at
// 28, next-IFD offset at 40. The positions and cuts in the cases below depend on this layout.
const Bytes kLittle6 = exifBlock(false, {kMake, {kOrientation, kShort, 1, 6}});
const Bytes kBig8 = exifBlock(true, {kMake, {kOrientation, kShort, 1, 8}});

// The cut to 15 bytes leaves half of the entry count; the cut to 34 ends inside the orientation
// entry's own count. 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, which would fool a bounds check on
// a 32-bit sum. With 65535 entries claimed, a tag inside the block still counts, and the search
// must stop at the block's end.
INSTANTIATE_TEST_SUITE_P(
    DecodeBlocks, DecodeExifOrientation,
    testing::Values(
        ExifCase{"little_endian_after_another_tag", kLittle6, 6}, ExifCase{"big_endian", kBig8, 8},
        ExifCase{"long_instead_of_short", exifBlock(true, {{kOrientation, 4, 1, 3}}), 3},
        ExifCase{"value_0", exifBlock(false, {{kOrientation, kShort, 1, 0}}), 1},
        ExifCase{"value_9", exifBlock(false, {{kOrientation, kShort, 1, 9}}), 1},
        ExifCase{"zero_values", exifBlock(false, {{kOrientation, kShort, 0, 6}}), 1},
        ExifCase{"no_orientation_tag", exifBlock(false, {kMake}), 1}, ExifCase{"empty", {}, 1},
        ExifCase{"header_only", {'E', 'x', 'i', 'f', 0, 0}, 1},
        ExifCase{"xmp_not_exif", withByte(kLittle6, 0, 'X'), 1},
        ExifCase{"unknown_byte_order", withByte(withByte(kLittle6, 6, 'X'), 7, 'X'), 1},
        ExifCase{"not_tiff_42", withByte(kLittle6, 8, 43), 1},
        ExifCase{"ifd_past_end", exifBlock(false, {{kOrientation, kShort, 1, 6}}, 0xFFFFFFF0u), 1},
        ExifCase{"ifd_count_cut_off", cutTo(kLittle6, 6 + 9), 1},
        ExifCase{"entry_cut_off_by_end", cutTo(kLittle6, 6 + 10 + 12 + 6), 1},
        ExifCase{"count_larger_than_block_tag_inside",
                 exifBlock(false, {{kOrientation, kShort, 1, 5}}, 8, 65535), 5},
        ExifCase{"count_larger_than_block_tag_missing", exifBlock(false, {kMake}, 8, 65535), 1}),
    [](const auto& tested) { return tested.param.name; });

// ---- applyOrientation -------------------------------------------------------------------------

// Stored 3×2, pixel i has red = i and alpha = 100 + i:
//   0 1 2
//   3 4 5
Pixels labelled() {
  Pixels p{3, 2, Bytes(24)};
  for (int i = 0; i < 6; ++i) {
    p.rgba[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(i);
    p.rgba[static_cast<std::size_t>(i) * 4 + 3] = static_cast<std::uint8_t>(100 + i);
  }
  return p;
}

struct TurnCase {
  int orientation;
  int width;
  int height;
  std::vector<int> labels;  // shown rows, top to bottom
  friend void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.orientation; }
};

class DecodeApplyOrientation : public testing::TestWithParam<TurnCase> {};

// For orientation 6 the stored left column, read upwards, becomes the top row: 3 0. The 3×2 image
// is then shown as 2×3 with labels 3 0 4 1 5 2. Tags 0 and 9 lie outside 1 to 8 and leave the
// image as stored.
TEST_P(DecodeApplyOrientation, ShowsStoredPixelsAsTheTagSays) {
  const TurnCase& c = GetParam();
  const Pixels shown = applyOrientation(labelled(), c.orientation);
  ASSERT_EQ(shown.width, c.width);
  ASSERT_EQ(shown.height, c.height);
  // The loop below indexes by label, so a wrong buffer size has to stop the test here.
  ASSERT_EQ(shown.rgba.size(), 24u);
  for (std::size_t i = 0; i < c.labels.size(); ++i) {
    EXPECT_EQ(shown.rgba[i * 4], c.labels[i]) << "shown pixel " << i;
    EXPECT_EQ(shown.rgba[i * 4 + 3], 100 + c.labels[i]) << "alpha travels with pixel " << i;
  }
}

// Read off the EXIF definitions: which stored side becomes the shown top and left.
INSTANTIATE_TEST_SUITE_P(
    DecodeAllEight, DecodeApplyOrientation,
    testing::Values(TurnCase{1, 3, 2, {0, 1, 2, 3, 4, 5}}, TurnCase{2, 3, 2, {2, 1, 0, 5, 4, 3}},
                    TurnCase{3, 3, 2, {5, 4, 3, 2, 1, 0}}, TurnCase{4, 3, 2, {3, 4, 5, 0, 1, 2}},
                    TurnCase{5, 2, 3, {0, 3, 1, 4, 2, 5}}, TurnCase{6, 2, 3, {3, 0, 4, 1, 5, 2}},
                    TurnCase{7, 2, 3, {5, 2, 4, 1, 3, 0}}, TurnCase{8, 2, 3, {2, 5, 1, 4, 0, 3}},
                    TurnCase{0, 3, 2, {0, 1, 2, 3, 4, 5}}, TurnCase{9, 3, 2, {0, 1, 2, 3, 4, 5}}),
    [](const auto& tested) { return "orientation_" + std::to_string(tested.param.orientation); });

// ---- size gate --------------------------------------------------------------------------------

struct SizeCase {
  std::string name;
  std::uint64_t width;
  std::uint64_t height;
  std::string error;  // empty when accepted
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeSizeGate : public testing::TestWithParam<SizeCase> {};

TEST_P(DecodeSizeGate, RefusesZeroAndMoreThanTheLimit) {
  const SizeCase& c = GetParam();
  const Status status = checkDecodedSize(c.width, c.height);
  if (c.error.empty()) {
    EXPECT_TRUE(status.ok()) << status.error();
  } else {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
  }
}

// The limit, 16384 × 16384 = 268435456 pixels, is itself accepted. 2^32 × 2^32 is 2^64, which
// wraps to 0 in 64 bits, so the bare product would look small enough. A zero side has its own
// message.
INSTANTIATE_TEST_SUITE_P(
    DecodeSizes, DecodeSizeGate,
    testing::Values(SizeCase{"exactly_the_limit", 16384, 16384, ""},
                    SizeCase{"one_pixel", 1, 1, ""},
                    SizeCase{"one_row_over", 16384, 16385,
                             "图片尺寸过大 (16384×16385)，超过 268435456 像素的上限"},
                    // 17 × 15790321 is the limit plus one, with both sides well under it.
                    SizeCase{"one_pixel_over", 17, 15790321,
                             "图片尺寸过大 (17×15790321)，超过 268435456 像素的上限"},
                    SizeCase{"one_long_line", 268435457, 1,
                             "图片尺寸过大 (268435457×1)，超过 268435456 像素的上限"},
                    SizeCase{"product_wraps_64_bits", 1ull << 32, 1ull << 32,
                             "图片尺寸过大 (4294967296×4294967296)，超过 268435456 像素的上限"},
                    SizeCase{"zero_width", 0, 10, "图片尺寸无效 (0×10)"},
                    SizeCase{"zero_height", 10, 0, "图片尺寸无效 (10×0)"}),
    [](const auto& tested) { return tested.param.name; });

TEST(DecodeAllocatePixels, GivesAZeroedBufferOfTheSize) {
  const Expected<Pixels> pixels = allocatePixels(3, 2);
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  EXPECT_EQ(pixels->width, 3);
  EXPECT_EQ(pixels->height, 2);
  EXPECT_EQ(pixels->rgba, Bytes(24, 0));
}

// 10,000,000,000 pixels of four bytes would take 40 GB, so the limit has to apply before the
// buffer is made.
TEST(DecodeAllocatePixels, RefusesWithoutAllocating) {
  const Expected<Pixels> pixels = allocatePixels(100000, 100000);
  ASSERT_FALSE(pixels.ok());
  EXPECT_EQ(pixels.error(), "图片尺寸过大 (100000×100000)，超过 268435456 像素的上限");
}

}  // namespace
}  // namespace mqdz
