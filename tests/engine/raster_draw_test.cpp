/*
 * Checks cropping and resizing of RGBA buffers on small painted images whose right outcome can be
 * worked out by hand. A source is built by paint from a function of position, and at and text read
 * a pixel back in a form that shows all four channels when a comparison fails. Crops must match
 * exactly, while resizes are judged by properties such as even grey, clean edges and steady
 * slopes, with tolerances that leave the filter some freedom. Successful resizes go through
 * resized, which also checks the output size; refusals call resizePixels directly to compare the
 * message.
 */
#include "engine/geometry/raster_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mqdz {
namespace {

using Rgba = std::array<int, 4>;
using Painter = std::function<Rgba(int x, int y)>;

// Rows are stored top to bottom without padding, four bytes a pixel: in a 7-wide image pixel (1,2)
// starts at (2 × 7 + 1) × 4 = 60. A painter must return channels from 0 to 255, as the cast would
// wrap anything else.
Pixels paint(int width, int height, const Painter& colourAt) {
  Pixels p{width, height, Bytes(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = colourAt(x, y);
      for (int i = 0; i < 4; ++i) {
        p.rgba[(static_cast<std::size_t>(y) * width + x) * 4 + i] = static_cast<std::uint8_t>(c[i]);
      }
    }
  }
  return p;
}

// Does no bounds check; the caller keeps x and y inside the image.
Rgba at(const Pixels& p, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
  return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

std::string text(const Rgba& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
         std::to_string(c[3]);
}

// Every pixel tells where it came from.
Rgba coordinates(int x, int y) {
  // Channels stay within a byte for the small images used here: at (6,4) of a 7×5 image they are
  // 6, 4, 64 and 245. The first two alone identify the pixel.
  return {x, y, x * 10 + y, 255 - x - y};
}

TEST(CropPixels, CopiesExactlyTheBox) {
  const Pixels source = paint(7, 5, coordinates);
  // Besides an inner box these cover the whole image, single pixels at opposite corners, the last
  // column and the bottom rows, where an off-by-one in the row step would show.
  const std::vector<Box> boxes = {
      {1, 2, 3, 2}, {0, 0, 7, 5}, {0, 0, 1, 1}, {6, 4, 1, 1}, {6, 0, 1, 5}, {0, 3, 7, 2},
  };
  for (const Box& box : boxes) {
    const Pixels out = cropPixels(source, box);
    ASSERT_EQ(out.width, box.width);
    ASSERT_EQ(out.height, box.height);
    ASSERT_EQ(out.rgba.size(), static_cast<std::size_t>(box.width) * box.height * 4);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        EXPECT_EQ(text(at(out, x, y)), text(coordinates(box.x + x, box.y + y)))
            << "box " << box.x << "," << box.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(CropPixels, CutsOffWhatLiesOutside) {
  const Pixels source = paint(7, 5, coordinates);
  // On a 7×5 source only columns 5 and 6 and rows 3 and 4 exist, so 10×10 shrinks to 2×2 and its
  // last pixel is source (6,4).
  const Pixels partly = cropPixels(source, {5, 3, 10, 10});
  ASSERT_EQ(partly.width, 2);
  ASSERT_EQ(partly.height, 2);
  EXPECT_EQ(text(at(partly, 1, 1)), text(coordinates(6, 4)));

  // The first two boxes begin just past the last column and row; the third covers columns -3 and
  // -2 and ends before column 0. All must give a 0×0 image instead of a negative size.
  for (const Box& outside : {Box{7, 0, 1, 1}, Box{0, 5, 1, 1}, Box{-3, 0, 2, 2}}) {
    const Pixels empty = cropPixels(source, outside);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.rgba.empty());
  }
}

Pixels resized(const Pixels& source, int width, int height) {
  auto out = resizePixels(source, width, height);
  EXPECT_TRUE(out.ok()) << out.error();
  // An ASSERT cannot be used in a function that returns a value, so failure is recorded above and
  // the function leaves here, before touching a result that does not exist.
  if (!out.ok()) return {};
  EXPECT_EQ(out->width, width);
  EXPECT_EQ(out->height, height);
  EXPECT_EQ(out->rgba.size(), static_cast<std::size_t>(width) * height * 4);
  return std::move(out).value();
}

// A one-pixel checkerboard aliases into stripes or moiré when shrunk by sampling; a filter that
// averages over the footprint gives an even grey. Border pixels reach past the image, where the
// edge is repeated, so they may lean a little towards their own edge colour.
TEST(ResizePixels, ShrinksFineDetailToEvenGrey) {
  const Pixels board = paint(128, 96, [](int x, int y) {
    const int v = (x + y) % 2 ? 255 : 0;
    return Rgba{v, v, v, 255};
  });
  // 16×12 shrinks by exactly 8, while 11×9 and 20×15 have fractional ratios (128 / 20 = 6.4),
  // where each output pixel covers parts of source pixels.
  const std::vector<std::array<int, 2>> targets = {{16, 12}, {11, 9}, {20, 15}};
  for (const auto& [w, h] : targets) {
    const Pixels out = resized(board, w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        const Rgba c = at(out, x, y);
        for (int i = 0; i < 3; ++i) {
          // Half the squares are 0 and half 255, so the mean is 127.5 and a tolerance of 1 admits
          // both 127 and 128.
          EXPECT_NEAR(c[i], 127.5, border ? 4 : 1) << w << "x" << h << " at " << x << "," << y;
        }
        EXPECT_EQ(c[3], 255);
      }
    }
  }
}

// Transparent pixels are black here; filtering colour without weighting it by alpha would
// darken the semi-transparent rim of the square.
TEST(ResizePixels, LeavesNoDarkFringeAtTransparentEdges) {
  const Pixels square = paint(40, 40, [](int x, int y) {
    // The square spans columns 11 to 26 and rows 9 to 29, so its edges fall between output pixels:
    // at 10×10 one output pixel covers four source columns, and the left edge lies at 11 / 4 =
    // 2.75.
    const bool inside = x >= 11 && x < 27 && y >= 9 && y < 30;
    return inside ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
  });
  // Covers shrinking, uneven ratios, enlarging, and a change of height alone.
  const std::vector<std::array<int, 2>> targets = {{10, 10}, {13, 7}, {97, 120}, {40, 15}};
  for (const auto& [w, h] : targets) {
    const Pixels out = resized(square, w, h);
    int partial = 0;
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgba c = at(out, x, y);
        // A fully transparent pixel shows no colour, so its channels are not judged.
        if (c[3] == 0) {
          ++clear;
          continue;
        }
        (c[3] == 255 ? opaque : partial)++;
        EXPECT_GE(c[0], 250) << w << "x" << h << " at " << x << "," << y << ": " << text(c);
        EXPECT_LE(c[1], 5) << w << "x" << h << " at " << x << "," << y << ": " << text(c);
        EXPECT_LE(c[2], 5) << w << "x" << h << " at " << x << "," << y << ": " << text(c);
      }
    }
    // The edges must really have been blended for the check above to mean anything.
    EXPECT_GT(partial, 0) << w << "x" << h;
    // Solid and empty areas must remain too, otherwise a result blurred all over could pass.
    EXPECT_GT(opaque, 0) << w << "x" << h;
    EXPECT_GT(clear, 0) << w << "x" << h;
  }
}

TEST(ResizePixels, EnlargesOnePixelToAnEvenArea) {
  // Alpha 1 is the hard case: weighting 9 by 1 / 255 in whole bytes would round to 0 and lose the
  // colour, so the filter needs finer intermediate values.
  for (const Rgba& colour : {Rgba{10, 200, 30, 255}, Rgba{250, 128, 3, 128}, Rgba{9, 9, 9, 1}}) {
    const Pixels one = paint(1, 1, [&](int, int) { return colour; });
    const Pixels out = resized(one, 5, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const Rgba c = at(out, x, y);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(c[i], colour[i], 1) << text(c);
      }
    }
  }
}

// Enlarging interpolates: a two-pixel ramp becomes a smooth, steady slope rather than two
// blocks (nearest neighbour) and does not overshoot.
TEST(ResizePixels, EnlargesSmoothly) {
  const Pixels ramp = paint(2, 1, [](int x, int) {
    const int v = x == 0 ? 0 : 255;
    return Rgba{v, v, v, 255};
  });
  const Pixels out = resized(ramp, 16, 2);
  std::set<int> levels;
  int previous = 0;
  for (int x = 0; x < 16; ++x) {
    const int v = at(out, x, 0)[0];
    // Values may never fall from left to right; a filter that overshoots would dip or ring here.
    EXPECT_GE(v, previous) << "at " << x;
    // The source has a single row, so both output rows must be identical.
    EXPECT_EQ(v, at(out, x, 1)[0]) << "at " << x;
    previous = v;
    levels.insert(v);
  }
  EXPECT_EQ(at(out, 0, 0)[0], 0);
  EXPECT_EQ(at(out, 15, 0)[0], 255);
  // Nearest neighbour would give just two levels, so six or more proves real interpolation.
  EXPECT_GE(levels.size(), 6u);
}

TEST(ResizePixels, RefusesImpossibleSizes) {
  const Pixels small = paint(4, 4, coordinates);
  struct Case {
    const char* what;
    Pixels source;
    int width;
    int height;
    std::string message;
  };
  // The limit is 16384 × 16384 = 268435456 pixels, and one more column exceeds it. Two sides at
  // int max multiply to about 4.6 × 10^18, so the product needs 64 bits to be compared correctly.
  // A 4×4 image needs 64 bytes, which makes 63 one too few.
  const std::vector<Case> cases = {
      {"width 0", small, 0, 10, "无效的目标尺寸 (0×10)"},
      {"negative height", small, 10, -1, "无效的目标尺寸 (10×-1)"},
      {"one pixel over the limit", small, 16385, 16384,
       "目标尺寸过大 (16385×16384)，超过 268435456 像素的上限"},
      {"both sides at int max", small, 2147483647, 2147483647,
       "目标尺寸过大 (2147483647×2147483647)，超过 268435456 像素的上限"},
      {"empty source", Pixels{}, 2, 2, "无法缩放：源图像数据无效"},
      {"buffer shorter than the size", Pixels{4, 4, Bytes(63)}, 2, 2, "无法缩放：源图像数据无效"},
      // The resizer's scratch rows would need more than 2 GiB here.
      {"extreme aspect change", paint(1, 17, coordinates), 2000000, 1,
       "缩放比例过于悬殊，无法缩放 (1×17 → 2000000×1)"},
  };
  for (const auto& c : cases) {
    const auto out = resizePixels(c.source, c.width, c.height);
    ASSERT_FALSE(out.ok()) << c.what;
    EXPECT_EQ(out.error(), c.message) << c.what;
  }
  // A strong but workable aspect change passes the scratch-memory guard.
  EXPECT_TRUE(resizePixels(paint(1, 17, coordinates), 20000, 1).ok());
}

}  // namespace
}  // namespace mqdz
