// The compress step with a longest side: larger pictures shrink before they are encoded, the
// rest come out exactly as without it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/geometry/geometry.h"
#include "engine/geometry/raster_draw.h"
#include "engine/pipeline/compress.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

// Returns null when creation fails. Tests that pass the result on assert it first, because an
// unchecked null would surface later as a GIF error instead of a setup error.
std::unique_ptr<GifOptimiser> optimiser() {
  auto created = GifOptimiser::create();
  return created.ok() ? std::move(created).value() : nullptr;
}

// Changes the longest side alone and leaves the other options at their defaults, so a difference
// from a run with default options can only come from the edge.
CompressOptions withMaxEdge(int maxEdge) {
  CompressOptions options;
  options.maxEdge = maxEdge;
  return options;
}

// A smooth picture with detail in both directions, so that a wrong filter or a swapped side
// shows in the pixels.
Pixels scene(int width, int height) {
  // Red rises with x and green with y, so mirrored or swapped axes change the pixels. Blue flips
  // between 20 and 230 in cells 7 wide and 5 high: (7, 0) gives 1 + 0, odd, so 230, while (7, 5)
  // gives 1 + 1, even, so 20. The ramps stay below 255: at width 300 the last column is 299 * 255
  // / 300 = 254.
  Pixels pixels{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.rgba.push_back(static_cast<std::uint8_t>(x * 255 / width));
      pixels.rgba.push_back(static_cast<std::uint8_t>(y * 255 / height));
      pixels.rgba.push_back(static_cast<std::uint8_t>((x / 7 + y / 5) % 2 ? 230 : 20));
      pixels.rgba.push_back(255);
    }
  }
  return pixels;
}

// EXPECT cannot stop the caller from a helper that returns a value, so a failed encode is recorded
// here and empty bytes go on to fail the caller's own checks.
Bytes jpegOf(const Pixels& pixels) {
  auto jpeg = encodeJpeg(pixels, 95);
  EXPECT_TRUE(jpeg.ok());
  return jpeg.ok() ? *jpeg : Bytes{};
}

// Measures the written picture itself, independently of the size the step reports in scaledTo. A
// failed decode is recorded and yields a default Size.
Size decodedSize(const Bytes& bytes) {
  auto pixels = decodeToPixels(bytes);
  EXPECT_TRUE(pixels.ok()) << pixels.error();
  return pixels.ok() ? Size{pixels->width, pixels->height} : Size{};
}

struct GifFrames {
  Size screen;
  int frames = 0;
};

// The screen and how many frames a GIF holds, read with giflib.
GifFrames readGif(const Bytes& gif) {
  struct Source {
    const Bytes* bytes;
    std::size_t at;
  } source{&gif, 0};
  // giflib pulls its input through this callback and finds the Source again in UserData, the first
  // argument of DGifOpen. The count is clamped to the bytes left, so at the end of the data giflib
  // gets a short read and not memory past the buffer. Source is a local, so the file must be
  // closed before the function returns.
  const auto read = [](GifFileType* file, GifByteType* into, int length) -> int {
    auto* s = static_cast<Source*>(file->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), s->bytes->size() - s->at);
    std::memcpy(into, s->bytes->data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  };
  int error = 0;
  GifFileType* file = DGifOpen(&source, read, &error);
  if (!file) return {};
  GifFrames out;
  // Slurping reads all frames, which is what makes ImageCount the full total. If it fails, frames
  // stays 0 and the caller's comparison with 2 fails.
  if (DGifSlurp(file) == GIF_OK) {
    out.screen = Size{file->SWidth, file->SHeight};
    out.frames = file->ImageCount;
  }
  DGifCloseFile(file, &error);
  return out;
}

TEST(CompressMaxEdge, JpegShrinksWithTheResizeStepsFilterAndKeepsItsAspect) {
  struct Case {
    const char* what;
    Size source;
    int maxEdge;
    Size expected;
  };
  // The shorter side is rounded to the nearest pixel: 200 * 64 / 300 is 42.67, so 43. Landscape
  // and portrait mirror each other to show that the longer side is the one limited.
  const Case cases[] = {
      {"landscape", {300, 200}, 64, {64, 43}},
      {"portrait", {200, 300}, 64, {43, 64}},
      {"square", {120, 120}, 100, {100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes source = jpegOf(scene(c.source.width, c.source.height));
    auto out =
        compressByFormat({"photo.jpg", "image/jpeg", source}, withMaxEdge(c.maxEdge), nullptr);
    ASSERT_TRUE(out.ok()) << out.error();
    // scaledTo is empty when nothing was scaled, so it must be asserted before the lines below
    // dereference it.
    ASSERT_TRUE(out->scaledTo);
    EXPECT_EQ(out->scaledTo->width, c.expected.width);
    EXPECT_EQ(out->scaledTo->height, c.expected.height);
    EXPECT_EQ(out->mimeType, "image/jpeg");

    // Exactly what the resize step makes of the decoded picture, then encoded as usual.
    auto decoded = decodeToPixels(source);
    ASSERT_TRUE(decoded.ok());
    auto resized = resizePixels(*decoded, c.expected.width, c.expected.height);
    ASSERT_TRUE(resized.ok());
    // The options above leave the quality at its default, so byte equality holds only while that
    // default encodes the same way as 70 does here. Changing the default means changing this
    // number too.
    auto expected = encodeJpeg(*resized, 70);
    ASSERT_TRUE(expected.ok());
    EXPECT_TRUE(out->bytes == *expected) << "scaled output differs from resize-then-encode";
  }
}

TEST(CompressMaxEdge, TheShownSideCountsForATurnedJpeg) {
  // Stored 32 x 16, shown 16 x 32: the longest shown side is the height.
  const Bytes source = test::readFixture("decode/orientation_6_portrait_stored_landscape.jpg");
  // An edge of 16 halves the shown 16 x 32 to 8 x 16. Measuring the right length but forgetting
  // the turn would report 16 x 8 instead.
  auto out = compressByFormat({"turned.jpg", "image/jpeg", source}, withMaxEdge(16), nullptr);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(out->scaledTo);
  EXPECT_EQ(out->scaledTo->width, 8);
  EXPECT_EQ(out->scaledTo->height, 16);
  // Decoding the output shows that the pixels themselves were written upright, not just that the
  // reported size is right.
  const Size written = decodedSize(out->bytes);
  EXPECT_EQ(written.width, 8);
  EXPECT_EQ(written.height, 16);
}

TEST(CompressMaxEdge, PngShrinksAndStillGoesThroughThePalette) {
  const Bytes source = test::readFixture("compress/photo_with_alpha_96x64.png");
  auto out = compressByFormat({"p.png", "image/png", source}, withMaxEdge(48), nullptr);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(out->scaledTo);
  EXPECT_EQ(out->scaledTo->width, 48);
  EXPECT_EQ(out->scaledTo->height, 32);
  EXPECT_EQ(out->mimeType, "image/png");
  // Guards the index below. Byte 25 of a PNG is the colour type: 8 bytes of magic, 8 of chunk
  // length and type, 8 of width and height, then one of bit depth.
  ASSERT_GT(out->bytes.size(), 25u);
  EXPECT_EQ(out->bytes[25], 3) << "indexed colour";
  auto pixels = decodeToPixels(out->bytes);
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  EXPECT_EQ(pixels->width, 48);
  EXPECT_EQ(pixels->height, 32);
  // Index 3 is the alpha of the top left pixel. It has to survive both the scaling and the
  // reduction to a palette.
  EXPECT_EQ(pixels->rgba[3], 0) << "a transparent corner stays transparent";
}

TEST(CompressMaxEdge, OtherBytesUnderARasterNameShrinkToo) {
  struct Case {
    const char* name;
    const char* fixture;
    Size expected;
  };
  const Case cases[] = {
      {"png_bytes.jpg", "pipeline/badge_60x40.png", {30, 20}},
      {"jpeg_bytes.png", "pipeline/photo_120x80.jpg", {30, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both expected sizes are wider than high, so the width doubles as the longest side: 60 x 40
    // and 120 x 80 each become 30 x 20.
    const int maxEdge = c.expected.width;
    auto out =
        compressByFormat({c.name, "", test::readFixture(c.fixture)}, withMaxEdge(maxEdge), nullptr);
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_TRUE(out->scaledTo);
    const Size written = decodedSize(out->bytes);
    EXPECT_EQ(written.width, c.expected.width);
    EXPECT_EQ(written.height, c.expected.height);
  }
}

TEST(CompressMaxEdge, GifShrinksEveryFrame) {
  auto gif = optimiser();
  ASSERT_TRUE(gif);
  const Bytes source = test::readFixture("gif/anim_160x120_two_frames.gif");
  // Confirms that the fixture has two frames to begin with, so the same count after scaling means
  // none was dropped or merged.
  ASSERT_EQ(readGif(source).frames, 2);
  CompressOptions options = withMaxEdge(80);
  options.gifColors = 64;
  auto out = compressByFormat({"anim.gif", "image/gif", source}, options, gif.get());
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(out->scaledTo);
  EXPECT_EQ(out->scaledTo->width, 80);
  EXPECT_EQ(out->scaledTo->height, 60);
  const GifFrames written = readGif(out->bytes);
  EXPECT_EQ(written.frames, 2);
  EXPECT_EQ(written.screen.width, 80);
  EXPECT_EQ(written.screen.height, 60);
  // The colour limit still applies in the same run.
  auto direct = gif->run(source, [] {
    std::vector<std::string> args = gifCompressArgs(64);
    const std::vector<std::string> fit = gifFitArgs(80, 60);
    args.insert(args.end(), fit.begin(), fit.end());
    return args;
  }());
  ASSERT_TRUE(direct.ok()) << direct.error();
  // Runs the optimiser directly with the 64-colour arguments followed by those for 80 x 60. Equal
  // bytes show that the step hands over both sets; a lost colour limit could still pass the size
  // checks above.
  EXPECT_EQ(out->bytes, *direct);
}

// Within the edge, or with nothing to scale, the bytes are exactly those of no edge at all.
TEST(CompressMaxEdge, WhatAlreadyFitsOrCannotBeScaledIsUntouched) {
  auto gif = optimiser();
  ASSERT_TRUE(gif);
  struct Case {
    const char* name;
    Bytes bytes;
    int maxEdge;
  };
  // An edge of 120 on a 120 x 80 photo tests the exact boundary, and 4000 shows that nothing is
  // enlarged. The animated PNG and the SVG get small edges and must still come out unscaled.
  const Case cases[] = {
      {"photo.jpg", test::readFixture("pipeline/photo_120x80.jpg"), 120},
      {"photo.jpg", test::readFixture("pipeline/photo_120x80.jpg"), 4000},
      {"turned.jpg", test::readFixture("decode/orientation_6_portrait_stored_landscape.jpg"), 32},
      {"badge.png", test::readFixture("pipeline/badge_60x40.png"), 60},
      {"anim.gif", test::readFixture("gif/anim_160x120_two_frames.gif"), 160},
      {"anim.png", test::readFixture("compress/animated_two_frames.png"), 8},
      {"icon.svg", test::readFixture("pipeline/icon_200x100.svg"), 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.maxEdge));
    const ImageFile file{c.name, "", c.bytes};
    // The two runs differ in maxEdge alone, so comparing their bytes needs no stored reference
    // file.
    auto plain = compressByFormat(file, {}, gif.get());
    auto edged = compressByFormat(file, withMaxEdge(c.maxEdge), gif.get());
    ASSERT_TRUE(plain.ok()) << plain.error();
    ASSERT_TRUE(edged.ok()) << edged.error();
    EXPECT_FALSE(edged->scaledTo);
    EXPECT_FALSE(plain->scaledTo);
    EXPECT_TRUE(edged->bytes == plain->bytes);
    EXPECT_EQ(edged->mimeType, plain->mimeType);
  }
}

TEST(CompressMaxEdge, FailuresKeepTheDecodersText) {
  const Bytes jpeg = test::readFixture("compress/photo_plain_96x64.jpg");
  // The first 200 bytes still start like a JPEG but hold too little to decode, so the failure
  // comes from the decoder and not from an unknown format.
  const Bytes truncated(jpeg.begin(), jpeg.begin() + 200);
  // 0 asks for no scaling and 16 does, so the pair checks that the error text is the same on both
  // routes.
  for (const int maxEdge : {0, 16}) {
    auto out = compressByFormat({"t.jpg", "", truncated}, withMaxEdge(maxEdge), nullptr);
    ASSERT_FALSE(out.ok()) << maxEdge;
    auto decoded = decodeToPixels(truncated);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(out.error(), decoded.error()) << maxEdge;
  }
}

}  // namespace
}  // namespace mqdz
