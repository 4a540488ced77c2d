// JPEG and PNG written as WebP or AVIF by the compress step, through the engine's pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/decode/decode_pixels.h"
#include "engine/decode/exif_orientation.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/pipeline/compress.h"
#include "engine/pipeline/pipeline.h"
#include "engine/protocol/ops_json.h"
#include "support/exif_blocks.h"
#include "support/test_files.h"
#include "tests/image_check/decoded_output.h"

namespace mqdz {
namespace {

using nlohmann::json;

// Leaves the MIME type empty, so a test built on it has to work from the name and the bytes.
ImageFile fixtureFile(std::string name, const std::string& fixture) {
  return ImageFile{std::move(name), "", test::readFixture(fixture)};
}

// Picks the decoder by the MIME type the step reported, so a type that does not match the bytes
// fails in decoding. Anything else becomes an error that names the type.
Expected<test::DecodedOutput> decodeOutput(const Encoded& out) {
  if (out.mimeType == kWebpType) return test::decodeWebpFile(out.bytes);
  if (out.mimeType == kAvifType) return test::decodeAvifFile(out.bytes);
  return fail("not WebP or AVIF: " + out.mimeType);
}

// Searches the raw bytes, so it finds metadata wherever in the file it is stored, without parsing
// the container.
bool contains(const Bytes& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A phone's photo stored 40 x 24 and shown turned (orientation 6), with a position in its EXIF.
Bytes phoneJpeg() {
  // Orientation 6 swaps the sides, so this is shown as 24 x 40. The factors keep the colours
  // within a byte: 39 * 6 = 234 and 23 * 10 = 230.
  Pixels stored{40, 24, {}};
  for (int y = 0; y < stored.height; ++y) {
    for (int x = 0; x < stored.width; ++x) {
      stored.rgba.insert(stored.rgba.end(), {std::uint8_t(x * 6), std::uint8_t(y * 10),
                                             std::uint8_t((x + y) % 2 ? 200 : 40), 255});
    }
  }
  auto jpeg = encodeJpeg(stored, 92, test::app1Payload(test::cameraTiff(6)));
  EXPECT_TRUE(jpeg.ok());
  return jpeg.ok() ? *jpeg : Bytes{};
}

// Looks at every fourth byte, the alpha, and asks whether a pixel is really see-through. An alpha
// channel that is 255 throughout counts as opaque.
bool hasTransparency(const Pixels& pixels) {
  for (std::size_t i = 3; i < pixels.rgba.size(); i += 4) {
    if (pixels.rgba[i] != 255) return true;
  }
  return false;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own freshly
// initialised codecs. The test on when the AVIF library opens depends on that.
class CompressToFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with codecs that
    // failed to start.
    const Status ready = initEngine(codecs);
    ASSERT_TRUE(ready.ok()) << ready.error();
  }

  // Runs a pipeline whose only step is compression. Callers pass just the fields they vary and the
  // step is switched on here. initial is the size the caller claims for the picture; nothing here
  // checks it against the file.
  Expected<ProcessResult> run(ImageFile file, const json& compress, Size initial = {}) {
    json ops = {{"compress", compress}};
    ops["compress"]["enabled"] = true;
    return runPipeline(std::move(file), opsFromJson(ops), initial, codecs);
  }

  EngineCodecs codecs;
};

TEST_F(CompressToFormat, JpegAndPngBecomeTheChosenFormatFromTheShownPixels) {
  const struct {
    const char* name;
    const char* fixture;
    const char* format;
    const char* filename;
    const char* mimeType;
    const char* avifChroma;  // of the AVIF output
  } cases[] = {
      {"photo.jpg", "pipeline/photo_120x80.jpg", "webp", "photo.webp", "image/webp", ""},
      {"photo.jpg", "pipeline/photo_120x80.jpg", "avif", "photo.avif", "image/avif", "420"},
      {"Badge.PNG", "pipeline/badge_60x40.png", "webp", "Badge.webp", "image/webp", ""},
      {"Badge.PNG", "pipeline/badge_60x40.png", "avif", "Badge.avif", "image/avif", "444"},
      // Turned upright by its orientation tag: 16 x 32 as shown.
      {"turned.jpeg", "decode/orientation_6_portrait_stored_landscape.jpg", "webp", "turned.webp",
       "image/webp", ""},
      {"turned.jpeg", "decode/orientation_6_portrait_stored_landscape.jpg", "avif", "turned.avif",
       "image/avif", "420"},
      // Display P3, converted to sRGB like on the JPEG path.
      {"p3.jpg", "decode/icc_display_p3.jpg", "avif", "p3.avif", "image/avif", "420"},
      // The bytes decide, not the name: a photo stays a photo.
      {"x.png", "compress/jpeg_bytes_named.png", "avif", "x.avif", "image/avif", "420"},
      {"a.b.jpeg", "pipeline/photo_120x80.jpg", "webp", "a.b.webp", "image/webp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + c.format);
    const ImageFile input = fixtureFile(c.name, c.fixture);
    auto shown = decodeToPixels(input.bytes);
    ASSERT_TRUE(shown.ok()) << shown.error();
    // 7 x 9 matches none of the fixtures. Getting it back unchanged shows that the size was passed
    // through and not measured.
    auto result = run(input, {{"outputFormat", c.format}}, {7, 9});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->filename, c.filename);
    EXPECT_EQ(result->blob.name, c.filename);
    EXPECT_EQ(result->blob.mimeType, c.mimeType);
    EXPECT_EQ(result->width, 7) << "compression alone never measures";
    EXPECT_EQ(result->height, 9);
    auto back = decodeOutput(Encoded{result->blob.bytes, result->blob.mimeType});
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->pixels.width, shown->width);
    EXPECT_EQ(back->pixels.height, shown->height);
    // The output must have alpha exactly when a shown pixel is see-through, so an opaque source
    // must not gain an alpha channel.
    EXPECT_EQ(back->hasAlpha, hasTransparency(*shown));
    if (*c.avifChroma) {
      EXPECT_EQ(back->chroma, c.avifChroma);
    }
    // The fixtures are small and busy (the photo is a fine colour pattern): a fair bar for lossy
    // output, which a shifted, swapped or unturned picture stays far below.
    EXPECT_GT(test::psnrRgb(*shown, back->pixels), 16.0);
    // The noise bar above would let an even colour cast through: an error of 40 in every channel
    // is still about 16.1 dB. Limiting the shift of the means to 3 catches that.
    EXPECT_LT(test::largestMeanShift(*shown, back->pixels), 3.0);
  }
}

TEST_F(CompressToFormat, QualitiesReachTheirEncoders) {
  const struct {
    const char* format;
    const char* field;
  } cases[] = {{"webp", "webpQuality"}, {"avif", "avifQuality"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ImageFile input = fixtureFile("photo.jpg", "pipeline/photo_120x80.jpg");
    // Low is given as a number and high as a string, so both JSON forms have to be accepted.
    auto low = run(input, {{"outputFormat", c.format}, {c.field, 10}});
    auto high = run(input, {{"outputFormat", c.format}, {c.field, "95"}});
    auto byDefault = run(input, {{"outputFormat", c.format}});
    ASSERT_TRUE(low.ok() && high.ok() && byDefault.ok());
    // Strict comparisons put the default between 10 and 95. If a field were ignored, its output
    // would equal the default's and one of these two would fail.
    EXPECT_LT(low->blob.bytes.size(), byDefault->blob.bytes.size());
    EXPECT_LT(byDefault->blob.bytes.size(), high->blob.bytes.size());
  }
}

TEST_F(CompressToFormat, GifSvgAndAnimatedPngKeepTheirFormatAndBytes) {
  const struct {
    const char* name;
    const char* fixture;
  } cases[] = {
      {"anim.gif", "gif/anim_160x120_two_frames.gif"},
      {"icon.svg", "pipeline/icon_200x100.svg"},
      {"moving.png", "compress/animated_two_frames.png"},
  };
  for (const auto& c : cases) {
    for (const char* format : {"webp", "avif"}) {
      SCOPED_TRACE(std::string(c.name) + " as " + format);
      const ImageFile input = fixtureFile(c.name, c.fixture);
      // The baseline is the same file compressed with no format named. Asking for WebP or AVIF
      // must give the same bytes, MIME type and name, so the request is ignored and not reported
      // as an error.
      auto kept = run(input, json::object());
      auto asked = run(input, {{"outputFormat", format}});
      ASSERT_TRUE(kept.ok()) << kept.error();
      ASSERT_TRUE(asked.ok()) << asked.error();
      EXPECT_EQ(asked->filename, c.name);
      EXPECT_EQ(asked->blob.mimeType, kept->blob.mimeType);
      EXPECT_EQ(asked->blob.bytes, kept->blob.bytes);
    }
  }
}

TEST_F(CompressToFormat, KeepAndEveryUnknownFormatGiveTheUsualBytesAndNames) {
  const struct {
    const char* name;
    const char* fixture;
  } sources[] = {
      {"photo.jpg", "pipeline/photo_120x80.jpg"},
      {"badge.png", "pipeline/badge_60x40.png"},
      {"anim.gif", "gif/anim_160x120_two_frames.gif"},
      {"icon.svg", "pipeline/icon_200x100.svg"},
  };
  // The qualities of 5 sit beside "keep" so that they would show in the bytes if they leaked into
  // the usual path. "gif" is a real format but not one this step converts to, and null is not a
  // string at all; both must act like "keep" and not fail.
  const json variants[] = {
      {{"outputFormat", "keep"}, {"webpQuality", 5}, {"avifQuality", 5}},
      {{"outputFormat", "gif"}},
      {{"outputFormat", nullptr}},
  };
  for (const auto& s : sources) {
    const ImageFile input = fixtureFile(s.name, s.fixture);
    // One plain run for each source serves as the reference for all three variants, which relies
    // on the same input always encoding to the same bytes.
    auto plain = run(input, json::object());
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain->filename, s.name);
    for (const json& v : variants) {
      SCOPED_TRACE(std::string(s.name) + " " + v.dump());
      auto same = run(input, v);
      ASSERT_TRUE(same.ok()) << same.error();
      EXPECT_EQ(same->filename, plain->filename);
      EXPECT_EQ(same->blob.mimeType, plain->blob.mimeType);
      EXPECT_EQ(same->blob.bytes, plain->blob.bytes);
    }
  }
}

TEST_F(CompressToFormat, ACropThenConvertsTheCroppedPicture) {
  json ops = json::parse(R"({"crop": {"enabled": true,
                                      "region": {"x": 10, "y": 10, "width": 50, "height": 30}},
                             "compress": {"enabled": true, "outputFormat": "webp"}})");
  // Calls the pipeline directly because the fixture's run() can only build a compress step.
  auto result = runPipeline(fixtureFile("photo.jpg", "pipeline/photo_120x80.jpg"), opsFromJson(ops),
                            {}, codecs);
  ASSERT_TRUE(result.ok()) << result.error();
  // Both steps leave their mark on the name: the crop adds _50x30 and the conversion replaces .jpg
  // with .webp.
  EXPECT_EQ(result->filename, "photo_50x30.webp");
  EXPECT_EQ(result->blob.mimeType, "image/webp");
  auto back = test::decodeWebpFile(result->blob.bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->pixels.width, 50);
  EXPECT_EQ(back->pixels.height, 30);
}

TEST_F(CompressToFormat, TheAvifLibraryOpensWithTheFirstAvifTaskOnly) {
  // The order of the checks is the test. Once the library is open it can't be shown to have been
  // closed before, so the WebP run and the plain run have to come ahead of the AVIF one.
  EXPECT_FALSE(codecs.avif.opened()) << "not at the engine's start";
  const ImageFile input = fixtureFile("photo.jpg", "pipeline/photo_120x80.jpg");
  ASSERT_TRUE(run(input, {{"outputFormat", "webp"}}).ok());
  ASSERT_TRUE(run(input, json::object()).ok());
  EXPECT_FALSE(codecs.avif.opened()) << "not for other formats";
  ASSERT_TRUE(run(input, {{"outputFormat", "avif"}}).ok());
  EXPECT_TRUE(codecs.avif.opened());
}

TEST(CompressToFormatFailures, AvifFailsThatTaskClearlyWithoutItsLibrary) {
  const ImageFile input = fixtureFile("photo.jpg", "pipeline/photo_120x80.jpg");
  CompressOptions avif;
  avif.outputFormat = OutputFormat::Avif;
  // A library name that cannot be loaded stands for a machine without libavif. Creating the object
  // must not fail; the error belongs to the task that needs it.
  LazyAvif missing("libavif-not-installed.so.15");
  // The second attempt shows that an earlier failed load is reported again with its cause, and is
  // not mistaken for an open library.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto out = compressByFormat(input, avif, nullptr, &missing);
    ASSERT_FALSE(out.ok());
    // Only the start is compared, because the rest is the system loader's own wording.
    EXPECT_TRUE(out.error().starts_with("加载 AVIF 编码库失败 (libavif-not-installed.so.15): "))
        << out.error();
  }
  // Having no library object at all is a separate case from one that fails to load, and has its
  // own fixed message.
  auto noLibrary = compressByFormat(input, avif, nullptr, nullptr);
  ASSERT_FALSE(noLibrary.ok());
  EXPECT_EQ(noLibrary.error(), kAvifEngineNotReady);

  CompressOptions webp;
  webp.outputFormat = OutputFormat::Webp;
  // Gets the same unloadable library on purpose: success shows that the WebP path does not try to
  // open it.
  auto other = compressByFormat(input, webp, nullptr, &missing);
  EXPECT_TRUE(other.ok()) << "WebP needs no AVIF library";
}

TEST(CompressToFormatFailures, UndecodableSourcesFailWithTheDecodersText) {
  CompressOptions options;
  options.outputFormat = OutputFormat::Webp;
  // The ordinary JPEG route supplies the expected text, so the test keeps holding if the decoder's
  // wording changes.
  auto viaJpegPath = compressByFormat(ImageFile{"not.jpg", "", test::bytesOf("no picture")},
                                      CompressOptions{}, nullptr);
  auto converted =
      compressByFormat(ImageFile{"not.jpg", "", test::bytesOf("no picture")}, options, nullptr);
  ASSERT_FALSE(viaJpegPath.ok());
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error(), viaJpegPath.error());
}

TEST_F(CompressToFormat, KeptMetadataIsTheUprightExifWithoutThePositionAndScalingKeepsTheName) {
  const Bytes source = phoneJpeg();
  // Without this check the later test for a missing position would also pass on a source that
  // never had one.
  ASSERT_TRUE(contains(source, test::kTestPlace)) << "the source carries a position";
  // The picture is shown as 24 x 40, so a longest side of 20 halves it to 12 x 20. An edge of 0
  // means no scaling.
  const struct {
    const char* format;
    bool keep;
    int maxEdge;
    Size shown;
  } cases[] = {
      {"webp", true, 0, {24, 40}}, {"webp", false, 0, {24, 40}}, {"webp", true, 20, {12, 20}},
      {"avif", true, 0, {24, 40}}, {"avif", false, 0, {24, 40}}, {"avif", true, 20, {12, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.keep ? " keeping EXIF" : " without EXIF") +
                 ", longest side " + std::to_string(c.maxEdge));
    auto result = run(
        ImageFile{"phone.jpg", "image/jpeg", source},
        {{"outputFormat", c.format}, {"keepMetadata", c.keep}, {"maxEdge", c.maxEdge}}, {40, 24});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->filename, std::string("phone.") + c.format);
    EXPECT_EQ(result->scaled, c.maxEdge != 0);
    // The size is checked only after scaling. Without it the pipeline hands back the 40 x 24 it
    // was given, as in the 7 x 9 case above, and not the shown size.
    if (c.maxEdge) {
      EXPECT_EQ(result->width, c.shown.width);
      EXPECT_EQ(result->height, c.shown.height);
    }
    auto back = decodeOutput(Encoded{result->blob.bytes, result->blob.mimeType});
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->pixels.width, c.shown.width);
    EXPECT_EQ(back->pixels.height, c.shown.height);
    // The position must be gone even when metadata is kept. The camera text, by contrast, must
    // follow the keep flag exactly.
    EXPECT_FALSE(contains(result->blob.bytes, test::kTestPlace));
    EXPECT_EQ(contains(result->blob.bytes, test::kTestCamera), c.keep);
    EXPECT_EQ(back->exif.empty(), !c.keep);
    if (c.keep) {
      // The pixels are already turned, so the kept tag has to say 1. A leftover 6 would make
      // viewers turn the picture a second time. The reader expects a JPEG APP1 payload, so the
      // bare EXIF block is wrapped first.
      EXPECT_EQ(exifOrientation(test::app1Payload(back->exif)), 1);
    }
  }
}

TEST(WithExtension, ReplacesTheLastExtension) {
  // Only the part after the last dot is replaced, so x.png.jpeg keeps its .png. A name without a
  // dot gets the extension appended, and names outside ASCII keep their bytes.
  const std::pair<const char*, const char*> cases[] = {
      {"photo.jpg", "photo.webp"}, {"a.b.JPG", "a.b.webp"},   {"x.png.jpeg", "x.png.webp"},
      {"noext", "noext.webp"},     {"照片.png", "照片.webp"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(withExtension(name, "webp"), expected);
}

}  // namespace
}  // namespace mqdz
