/*
 * Feeds in-memory files to compressByFormat and checks the result of each format against a
 * reference obtained another way: cjpeg for JPEG, a direct optimiser run for GIF, decoded pixels
 * for PNG and literal text for SVG. The extension of the name picks the route, whatever its letter
 * case, and the MIME type given with the file does not. GIF is the one route that needs the
 * optimiser, so most other calls pass null. Small helpers read PNG and JPEG headers straight from
 * the bytes, so those checks do not depend on the project's own decoders.
 */
#include "engine/pipeline/compress.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/decode/decode_pixels.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

ImageFile fixtureFile(const std::string& name, const std::string& fixture) {
  return ImageFile{name, "", test::readFixture(fixture)};
}

// Gives null if the optimiser cannot be created; the GIF test asserts the pointer before using it.
std::unique_ptr<GifOptimiser> optimiser() {
  auto created = GifOptimiser::create();
  return created.ok() ? std::move(created).value() : nullptr;
}

// Colour type from IHDR, after the 8-byte magic and 8 bytes of chunk head, width and height.
int pngColourType(const Bytes& png) {
  // -1 is no valid colour type, so output that is too short fails the comparison instead of being
  // read past its end.
  return png.size() > 25 ? png[25] : -1;
}

bool hasMarker(const Bytes& jpeg, std::uint8_t marker) {
  // Starts after the two-byte start-of-image marker. The bound leaves room for a marker and its
  // length, so all four bytes read below are inside the buffer.
  for (std::size_t i = 2; i + 4 <= jpeg.size();) {
    if (jpeg[i] != 0xFF) return false;
    const std::uint8_t m = jpeg[i + 1];
    if (m == marker) return true;
    // The walk ends at the first scan, because the data after it has no length to skip by. Markers
    // that come later in the file are therefore not found.
    if (m == 0xDA) return false;  // entropy-coded data follows
    // The big-endian length counts its own two bytes but not the two of the marker. A segment with
    // length 00 10 is 16 + 2 = 18 bytes long in all.
    i += 2 + static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return false;
}

void writePpm(const std::filesystem::path& path, const Pixels& px) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << px.width << " " << px.height << "\n255\n";
  // PPM has no alpha, so three of every four bytes are written. The stream is binary because
  // newline translation would corrupt the samples.
  for (std::size_t i = 0; i < px.rgba.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&px.rgba[i]), 3);
}

TEST(CompressJpeg, IsByteIdenticalToCjpegAtTheSameQuality) {
  const Bytes source = test::readFixture("compress/photo_plain_96x64.jpg");
  auto pixels = decodeToPixels(source);
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  test::TempDir dir;
  writePpm(dir / "in.ppm", *pixels);
  for (const int quality : {70, 85}) {
    SCOPED_TRACE(quality);
    const std::filesystem::path ref = dir / ("ref" + std::to_string(quality) + ".jpg");
    // The reference comes from the cjpeg program, fed with the pixels of the project's own
    // decoder. Decoding is thus the same on both sides and a difference can only come from
    // encoding. The sampling is named explicitly because it changes the bytes.
    ASSERT_EQ(test::runProgram({MQDZ_CJPEG, "-quality", std::to_string(quality), "-sample", "2x2",
                                "-outfile", ref, dir / "in.ppm"}),
              0);
    // The second option is the GIF colour count, which plays no part for a JPEG.
    auto out = compressByFormat({"photo.JPG", "image/jpeg", source}, {quality, 256}, nullptr);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->mimeType, "image/jpeg");
    EXPECT_EQ(out->bytes, test::readFile(ref));
  }
}

TEST(CompressJpeg, QualityChangesTheOutputAndMetadataIsDropped) {
  const ImageFile file = fixtureFile("a.jpeg", "compress/photo_plain_96x64.jpg");
  auto low = compressByFormat(file, {20, 256}, nullptr);
  auto high = compressByFormat(file, {95, 256}, nullptr);
  ASSERT_TRUE(low.ok() && high.ok());
  EXPECT_LT(low->bytes.size(), high->bytes.size());
  for (const auto* out : {&*low, &*high}) {
    EXPECT_TRUE(hasMarker(out->bytes, 0xC2)) << "progressive frame";
    EXPECT_FALSE(hasMarker(out->bytes, 0xE1)) << "no EXIF";
    EXPECT_FALSE(hasMarker(out->bytes, 0xE2)) << "no ICC profile";
  }
}

TEST(CompressPng, QuantisesAPhotoKeepingTransparency) {
  const ImageFile file = fixtureFile("p.png", "compress/photo_with_alpha_96x64.png");
  auto out = compressByFormat(file, {}, nullptr);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->mimeType, "image/png");
  EXPECT_LT(out->bytes.size(), file.bytes.size());
  EXPECT_EQ(pngColourType(out->bytes), 3);

  auto before = decodePng(file.bytes);
  auto after = decodePng(out->bytes);
  ASSERT_TRUE(before.ok() && after.ok());
  ASSERT_EQ(after->width, 96);
  ASSERT_EQ(after->height, 64);
  // Palette entries carry alpha: the transparent corners stay transparent, the centre opaque.
  const auto alphaAt = [](const Pixels& p, int x, int y) {
    // Widens y before multiplying so the index is computed in size_t. For (48, 32) at width 96 it
    // is (32 * 96 + 48) * 4 + 3 = 12483.
    return p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3];
  };
  EXPECT_EQ(alphaAt(*after, 0, 0), 0);
  EXPECT_NEAR(alphaAt(*after, 48, 32), alphaAt(*before, 48, 32), 16);
  // Colour error weighted by alpha: what shows once composited. Dithering keeps it small.
  double error = 0;
  // Each colour is multiplied by its alpha before comparing, so a changed colour under full
  // transparency costs nothing. With alpha 51 on both sides, a difference of 100 counts as 100 *
  // 51 / 255 = 20. Alpha errors are added unweighted.
  for (std::size_t i = 0; i < before->rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      error += std::abs(before->rgba[i + c] * before->rgba[i + 3] -
                        after->rgba[i + c] * after->rgba[i + 3]) /
               255.0;
    }
    error += std::abs(int(before->rgba[i + 3]) - int(after->rgba[i + 3]));
  }
  // The divisor is the number of channel values, alpha included: 96 * 64 * 4 = 24576.
  EXPECT_LT(error / static_cast<double>(before->rgba.size()), 4.0) << "mean channel error";
}

TEST(CompressPng, FallsBackToAnRgbaReencode) {
  struct Case {
    const char* fixture;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"compress/jpeg_bytes_named.png", "JPEG bytes fail the PNG decode of the palette path"},
      {"compress/one_red_pixel.png", "the palette version is not smaller"},
  };
  for (const auto& c : cases) {
    const ImageFile file = fixtureFile("x.png", c.fixture);
    auto out = compressByFormat(file, {}, nullptr);
    ASSERT_TRUE(out.ok()) << c.why << ": " << out.error();
    EXPECT_EQ(out->mimeType, "image/png");
    // Colour type 6 is RGBA, which tells the fallback apart from the palette version's type 3.
    EXPECT_EQ(pngColourType(out->bytes), 6) << c.why;
    // The source is read by its content and not with decodePng, because one of the fixtures holds
    // JPEG bytes.
    auto original = decodeToPixels(file.bytes);
    auto back = decodePng(out->bytes);
    ASSERT_TRUE(original.ok() && back.ok()) << c.why;
    EXPECT_EQ(back->rgba, original->rgba) << "the fallback is lossless: " << c.why;
  }
}

TEST(CompressPng, PassesAnAnimatedPngThroughUnchanged) {
  const ImageFile file = fixtureFile("anim.png", "compress/animated_two_frames.png");
  auto out = compressByFormat(file, {}, nullptr);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->bytes, file.bytes);
  EXPECT_EQ(out->mimeType, "image/png");
}

TEST(CompressGif, NeedsTheOptimiserAndReadsTheColourCount) {
  const ImageFile file = fixtureFile("a.GIF", "gif/anim_160x120_two_frames.gif");
  auto without = compressByFormat(file, {}, nullptr);
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error(), "GIF 引擎未就绪");

  auto gif = optimiser();
  ASSERT_TRUE(gif);
  // 2 and 256 are the ends of the range that a GIF colour table can hold.
  for (const int n : {2, 16, 256}) {
    auto out = compressByFormat(file, {70, n}, gif.get());
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->mimeType, "image/gif");
    auto direct = gif->run(file.bytes, gifCompressArgs(n));
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(out->bytes, *direct) << n;
  }
}

TEST(CompressSvg, ReturnsTheInputWhenMinifyingDoesNotShrinkIt) {
  // Has no whitespace or comment to remove, so minifying cannot win and the input has to come back
  // byte for byte.
  const std::string tight = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
  auto same = compressByFormat({"t.svg", "image/svg+xml", test::bytesOf(tight)}, {}, nullptr);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->bytes, test::bytesOf(tight));
  EXPECT_EQ(same->mimeType, "image/svg+xml");

  const Bytes withBom = test::bytesOf("\xEF\xBB\xBF" + tight);  // dropping the BOM alone shrinks it
  auto bom = compressByFormat({"b.svg", "", withBom}, {}, nullptr);
  ASSERT_TRUE(bom.ok());
  EXPECT_EQ(bom->bytes, test::bytesOf(tight));

  const std::string commented = "<svg>\n  <!-- drawn by hand -->\n  <g/>\n</svg>\n";
  auto minified = compressByFormat({"c.SVG", "", test::bytesOf(commented)}, {}, nullptr);
  ASSERT_TRUE(minified.ok());
  EXPECT_EQ(minified->bytes, test::bytesOf("<svg><g/></svg>"));
}

TEST(CompressByFormat, RefusesOtherExtensionsAndBadInput) {
  const Bytes jpeg = test::readFixture("compress/photo_plain_96x64.jpg");
  // Valid JPEG bytes and a JPEG MIME type do not help: only the last extension counts, so
  // a.jpg.bak is refused, as are a missing and an empty extension.
  for (const char* name : {"a.webp", "noext", "a.jpg.bak", "a."}) {
    auto out = compressByFormat({name, "image/jpeg", jpeg}, {}, nullptr);
    ASSERT_FALSE(out.ok()) << name;
    EXPECT_EQ(out.error(), "不支持的格式") << name;
  }
  for (const char* name : {"empty.jpg", "empty.png", "empty.GIF", "empty.svg"}) {
    // With an optimiser at hand, the empty GIF has to fail for being empty and not for a missing
    // engine.
    auto gif = optimiser();
    auto out = compressByFormat({name, "", {}}, {}, gif.get());
    ASSERT_FALSE(out.ok()) << name;
    EXPECT_EQ(out.error(), "图片文件为空") << name;
  }
  const std::vector<std::pair<std::string, Bytes>> bad = {
      {"text.jpg", test::bytesOf("this is not an image")},
      {"truncated.jpg", Bytes(jpeg.begin(), jpeg.begin() + 200)},
  };
  for (const auto& [name, bytes] : bad) {
    auto out = compressByFormat({name, "", bytes}, {}, nullptr);
    ASSERT_FALSE(out.ok()) << name;
    // The wording is left open here; the rule is only that a failure never comes without a text.
    EXPECT_FALSE(out.error().empty()) << name;
  }
}

}  // namespace
}  // namespace mqdz
