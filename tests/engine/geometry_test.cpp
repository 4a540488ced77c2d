/*
 * Runs the geometry functions over tables of inputs: resize and crop boxes, shrinking to a longest
 * side, and the screen size in a GIF header. Each loop tags its failures with the row's
 * description, and boxes are compared as text through describe, so one assertion covers all four
 * numbers. Resize and crop return either a box or an error, with separate tests for the two
 * outcomes. fitLongestSide instead returns an empty optional when there is nothing to shrink, and
 * readGifScreenSize returns 0 x 0 when the bytes are too few.
 */
#include "engine/geometry/geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mqdz {
namespace {

// As a height this also stands for "not given": the fitWidth and fitHeight rows pass it and still
// succeed, because only fitExact reads the height.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr char kBadValue[] = "请输入有效的缩放数值";
constexpr char kBadHeight[] = "请输入有效的目标高度";
constexpr char kBadRegion[] = "无效的裁剪区域";

// Position first, then size: Box{10, 20, 30, 40} becomes "10,20 30x40".
std::string describe(const Box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
         std::to_string(b.height);
}

struct ResizeCase {
  const char* what;
  int sourceWidth;
  int sourceHeight;
  ResizeArgs args;
  int width;
  int height;
};

TEST(ComputeResizeBox, GivesTheTargetSize) {
  // Sides are rounded up, not to the nearest: 99.2 gives 100 and 10.01 gives 11, which also keeps
  // a tiny value at 1 rather than 0. The side that is not given follows from the ratio: a 1000 x
  // 333 source at width 500 gives 500 * 333 / 1000 = 166.5, so 167. Because of the rounding up,
  // even a tiny floating-point excess would add a whole pixel.
  const std::vector<ResizeCase> cases = {
      {"fitWidth keeps the ratio", 1000, 750, {ResizeMethod::FitWidth, 800, kNaN}, 800, 600},
      {"fitWidth rounds 166.5 up", 1000, 333, {ResizeMethod::FitWidth, 500, kNaN}, 500, 167},
      {"fitHeight keeps the ratio", 300, 200, {ResizeMethod::FitHeight, 100, kNaN}, 150, 100},
      {"fitHeight rounds the width up", 333, 1000, {ResizeMethod::FitHeight, 500, kNaN}, 167, 500},
      {"fitExact ignores the ratio", 123, 77, {ResizeMethod::FitExact, 640, 480}, 640, 480},
      {"enlarging is allowed", 1000, 500, {ResizeMethod::FitWidth, 2000, kNaN}, 2000, 1000},
      {"a fractional value rounds up", 1000, 1000, {ResizeMethod::FitWidth, 99.2, kNaN}, 100, 100},
      {"fitExact rounds both up", 10, 10, {ResizeMethod::FitExact, 10.01, 20.5}, 11, 21},
      {"a tiny value gives 1", 10, 10, {ResizeMethod::FitWidth, 0.001, kNaN}, 1, 1},
      {"1 x 1 is valid", 5000, 3000, {ResizeMethod::FitExact, 1, 1}, 1, 1},
      // 7 * (29 / 7) is a hair above 29 in doubles; multiplying first gives exactly 29.
      {"fitWidth multiplies first", 7, 29, {ResizeMethod::FitWidth, 7, kNaN}, 7, 29},
      {"fitHeight multiplies first", 29, 7, {ResizeMethod::FitHeight, 7, kNaN}, 29, 7},
      {"height is ignored outside fitExact", 100, 50, {ResizeMethod::FitWidth, 10, -1}, 10, 5},
  };
  for (const auto& c : cases) {
    const auto box = computeResizeBox(c.sourceWidth, c.sourceHeight, c.args);
    ASSERT_TRUE(box.ok()) << c.what << ": " << box.error();
    // A resize covers the whole picture, so the position is 0,0 in every row.
    EXPECT_EQ(describe(*box), describe(Box{0, 0, c.width, c.height})) << c.what;
  }
}

struct ResizeFailure {
  const char* what;
  int sourceWidth;
  int sourceHeight;
  ResizeArgs args;
  const char* message;
};

TEST(ComputeResizeBox, RefusesInvalidValues) {
  // For fitExact the value is checked before the height, so a row where both are bad reports the
  // value. A derived side can overflow although the value itself fits: width 1e6 on a 1 x
  // 2000000000 source asks for a height of 2e15. An empty source has no ratio to work from and
  // gets the value message too, even though 50 is a valid width.
  const std::vector<ResizeFailure> cases = {
      {"value not a number", 100, 100, {ResizeMethod::FitWidth, kNaN, kNaN}, kBadValue},
      {"value infinite", 100, 100, {ResizeMethod::FitHeight, kInf, kNaN}, kBadValue},
      {"value minus infinity", 100, 100, {ResizeMethod::FitWidth, -kInf, kNaN}, kBadValue},
      {"value 0", 100, 100, {ResizeMethod::FitWidth, 0, kNaN}, kBadValue},
      {"value negative", 100, 100, {ResizeMethod::FitHeight, -5, kNaN}, kBadValue},
      {"fitExact value checked first", 100, 100, {ResizeMethod::FitExact, 0, kNaN}, kBadValue},
      {"fitExact height not a number", 100, 100, {ResizeMethod::FitExact, 50, kNaN}, kBadHeight},
      {"fitExact height infinite", 100, 100, {ResizeMethod::FitExact, 50, kInf}, kBadHeight},
      {"fitExact height 0", 100, 100, {ResizeMethod::FitExact, 50, 0}, kBadHeight},
      {"fitExact height negative", 100, 100, {ResizeMethod::FitExact, 50, -1}, kBadHeight},
      // Sides that do not fit an int are refused with the message of the value behind them.
      {"width beyond int", 100, 100, {ResizeMethod::FitWidth, 1e300, kNaN}, kBadValue},
      {"derived height beyond int", 1, 2000000000, {ResizeMethod::FitWidth, 1e6, kNaN}, kBadValue},
      {"derived width beyond int", 2000000000, 1, {ResizeMethod::FitHeight, 1e6, kNaN}, kBadValue},
      {"fitExact height beyond int", 100, 100, {ResizeMethod::FitExact, 50, 3e9}, kBadHeight},
      {"empty source", 0, 0, {ResizeMethod::FitWidth, 50, kNaN}, kBadValue},
  };
  for (const auto& c : cases) {
    const auto box = computeResizeBox(c.sourceWidth, c.sourceHeight, c.args);
    // The box is dereferenced only when the assertion fails, which is exactly when there is one to
    // describe.
    ASSERT_FALSE(box.ok()) << c.what << " gave " << describe(*box);
    EXPECT_EQ(box.error(), c.message) << c.what;
  }
}

struct CropCase {
  const char* what;
  int sourceWidth;
  int sourceHeight;
  CropRegion region;
  Box expected;
};

TEST(ComputeCropBox, RoundsClampsAndTrims) {
  // The position is rounded and clamped into the image first, then the size is trimmed to what
  // remains. For {0.5, -3, 200, 100} on 150 x 80, x rounds to 1, y clamps to 0, and the width is
  // cut to 150 - 1 = 149. Clamping stops at the last column or row, so at least one pixel is left:
  // x 500 on a 400 wide image becomes 399 with width 1. Moving a region in from the left does not
  // shorten it: -20 with width 30 becomes 0 with width 30.
  const std::vector<CropCase> cases = {
      {"inside stays as is", 100, 100, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {"whole image", 150, 80, {0, 0, 150, 80}, {0, 0, 150, 80}},
      {"moved to the top edge and trimmed", 150, 80, {0.5, -3, 200, 100}, {1, 0, 149, 80}},
      {"right of the image shrinks to the last column",
       400,
       300,
       {500, 0, 100, 50},
       {399, 0, 1, 50}},
      {"below the image shrinks to the last row", 400, 300, {0, 1000, 10, 10}, {0, 299, 10, 1}},
      {"left of the image keeps its size", 100, 100, {-20, 5, 30, 30}, {0, 5, 30, 30}},
      {"halves round up", 100, 100, {2.5, 3.5, 10.5, 4.5}, {3, 4, 11, 5}},
      {"negative positions clamp to the edge", 100, 100, {-0.5, -1.5, 1.4, 1.6}, {0, 0, 1, 2}},
      {"a width of 0.5 rounds to 1", 100, 100, {0, 0, 0.5, 0.5}, {0, 0, 1, 1}},
      // Just below one half: rounding by floor(v + 0.5) would give 1 here.
      {"just below a half rounds down", 100, 100, {0.49999999999999994, 0, 5, 5}, {0, 0, 5, 5}},
      {"huge numbers clamp", 100, 50, {-1e300, 1e300, 1e300, 1e300}, {0, 49, 100, 1}},
  };
  for (const auto& c : cases) {
    const auto box = computeCropBox(c.sourceWidth, c.sourceHeight, c.region);
    ASSERT_TRUE(box.ok()) << c.what << ": " << box.error();
    EXPECT_EQ(describe(*box), describe(c.expected)) << c.what;
  }
}

TEST(ComputeCropBox, RefusesInvalidRegions) {
  // Sizes are judged after rounding: 0.4 becomes 0 and is refused, while the 0.5 of the table
  // above becomes 1. Infinity is refused in a position as well as in a size, unlike the finite
  // 1e300, which clamps.
  const std::vector<std::pair<const char*, CropRegion>> regions = {
      {"x not a number", {kNaN, 0, 10, 10}},    {"y not a number", {0, kNaN, 10, 10}},
      {"width not a number", {0, 0, kNaN, 10}}, {"height not a number", {0, 0, 10, kNaN}},
      {"x infinite", {kInf, 0, 10, 10}},        {"y minus infinity", {0, -kInf, 10, 10}},
      {"width infinite", {0, 0, kInf, 10}},     {"width 0", {0, 0, 0, 10}},
      {"height negative", {0, 0, 10, -1}},      {"width rounds to 0", {0, 0, 0.4, 10}},
      {"height rounds to 0", {0, 0, 10, -0.5}},
  };
  for (const auto& [what, region] : regions) {
    const auto box = computeCropBox(100, 100, region);
    ASSERT_FALSE(box.ok()) << what << " gave " << describe(*box);
    EXPECT_EQ(box.error(), kBadRegion) << what;
  }
  // The region itself is valid here, but an image of 0 x 0 has no pixel to clamp to.
  const auto empty = computeCropBox(0, 0, CropRegion{0, 0, 10, 10});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), kBadRegion);
}

TEST(FitLongestSide, ShrinksOnlyPicturesWhoseLongestSideIsLarger) {
  struct Case {
    const char* what;
    Size shown;
    int maxEdge;
    // Empty means the picture is to be left at its own size.
    std::optional<Size> expected;
  };
  // The longest side becomes maxEdge and the other is scaled, rounded to the nearest with halves
  // up, and kept at 1 or more. At edge 100, 1000 x 333 gives 33.3 and so 33, where the resize rule
  // would give 34; 1000 x 335 gives 33.5 and so 34. In the last row the product 1073741824 * 65535
  // is far beyond 32 bits, and the quotient lies just above 32767.5, so it must round to 32768.
  const std::vector<Case> cases = {
      {"landscape", {4000, 3000}, 1024, Size{1024, 768}},
      {"portrait", {3000, 4000}, 1024, Size{768, 1024}},
      {"square", {2048, 2048}, 1024, Size{1024, 1024}},
      {"other side rounds down below a half", {1000, 333}, 100, Size{100, 33}},
      {"other side rounds up at a half", {1000, 335}, 100, Size{100, 34}},
      {"other side rounds up above a half", {1000, 337}, 100, Size{100, 34}},
      {"a thin strip keeps one pixel", {100000, 1}, 16, Size{16, 1}},
      {"a thin upright strip keeps one pixel", {3, 60000}, 16, Size{1, 16}},
      {"one pixel larger", {1025, 1025}, 1024, Size{1024, 1024}},
      {"exactly the edge is untouched", {1024, 600}, 1024, std::nullopt},
      {"smaller is untouched", {800, 600}, 1024, std::nullopt},
      {"0 means off", {4000, 3000}, 0, std::nullopt},
      {"below 0 means off", {4000, 3000}, -5, std::nullopt},
      {"no size known", {0, 0}, 16, std::nullopt},
      {"largest sides", {65535, 65535}, 16, Size{16, 16}},
      {"widest aspect in int range", {2147483647, 1073741824}, 65535, Size{65535, 32768}},
  };
  for (const Case& c : cases) {
    const std::optional<Size> fitted = fitLongestSide(c.shown, c.maxEdge);
    ASSERT_EQ(fitted.has_value(), c.expected.has_value()) << c.what;
    // Both sides are empty at this point, and reading either optional would be undefined.
    if (!fitted) continue;
    EXPECT_EQ(fitted->width, c.expected->width) << c.what;
    EXPECT_EQ(fitted->height, c.expected->height) << c.what;
  }
}

TEST(ReadGifScreenSize, ReadsTheLogicalScreen) {
  struct Case {
    const char* what;
    Bytes bytes;
    int width;
    int height;
  };
  // Each side is two bytes, low byte first, at offsets 6 and 8: 0x90 0x01 is 0x0190, or 400. Ten
  // bytes are therefore the minimum, and nine give 0 x 0 even though the width is complete. A zero
  // can also come from the header itself, so a width of 0 does not prove the input was short.
  const std::vector<Case> cases = {
      {"400 x 300", {'G', 'I', 'F', '8', '9', 'a', 0x90, 0x01, 0x2C, 0x01}, 400, 300},
      {"version is not looked at", {0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00, 0x3B}, 1, 2},
      {"largest size", {'G', 'I', 'F', '8', '7', 'a', 0xFF, 0xFF, 0xFF, 0xFF}, 65535, 65535},
      {"zero width is passed on", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 5, 0}, 0, 5},
      {"9 bytes", {'G', 'I', 'F', '8', '9', 'a', 0x90, 0x01, 0x2C}, 0, 0},
      {"empty", {}, 0, 0},
  };
  for (const auto& c : cases) {
    const Size size = readGifScreenSize(c.bytes);
    EXPECT_EQ(size.width, c.width) << c.what;
    EXPECT_EQ(size.height, c.height) << c.what;
  }
}

}  // namespace
}  // namespace mqdz
