/*
 * Runs whole tasks through runPipeline and handleMessage on real images and checks the bytes,
 * name, MIME type and size that come back. A task starts as JSON text, becomes ProcessOps and
 * passes crop, resize and compress in that order, each step working on the file the one before it
 * left. initEngine has to fill the EngineCodecs before runPipeline uses them, which the fixture
 * does in SetUp. Several tests build the expected bytes by calling the encoder or the GIF
 * optimiser directly with the same arguments, so a step that ran twice or with another quality
 * shows up as a difference.
 */
#include "engine/pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/version_stamp.h"
#include "engine/decode/decode_pixels.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/geometry/raster_draw.h"
#include "engine/pipeline/compress.h"
#include "engine/pipeline/message_handler.h"
#include "engine/protocol/protocol.h"
#include "engine/svg/svg.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using nlohmann::json;
using test::readFixture;

// The name is independent of the content: photo("a.webp") is still JPEG bytes with a JPEG MIME
// type. Tests use this to steer the pipeline by extension alone.
ImageFile photo(std::string name = "photo.jpg") {
  return ImageFile{std::move(name), "image/jpeg", readFixture("pipeline/photo_120x80.jpg")};
}
ImageFile badge(std::string name = "badge.png") {
  return ImageFile{std::move(name), "image/png", readFixture("pipeline/badge_60x40.png")};
}
ImageFile icon(std::string name = "icon.svg") {
  return ImageFile{std::move(name), "image/svg+xml", readFixture("pipeline/icon_200x100.svg")};
}
ImageFile animation(std::string name = "anim.gif") {
  return ImageFile{std::move(name), "image/gif", readFixture("gif/anim_160x120_two_frames.gif")};
}

// A large image made in the test, for names that need a real resize of a big source.
ImageFile bigJpeg(std::string name, int width, int height) {
  // Each byte, alpha included, is 200. The cast comes first so that the whole product is computed
  // as size_t and not as int.
  Pixels pixels{width, height, Bytes(static_cast<std::size_t>(width) * height * 4, 200)};
  auto encoded = encodeSurface(pixels, "jpg", 80);
  EXPECT_TRUE(encoded.ok());
  return ImageFile{std::move(name), "image/jpeg", encoded.ok() ? encoded->bytes : Bytes{}};
}

ProcessOps ops(const char* text) {
  return opsFromJson(json::parse(text));
}

Size decodedSize(const Bytes& bytes) {
  auto pixels = decodeToPixels(bytes);
  // gtest evaluates the text after << on failure alone, so error() isn't called on a good result.
  // A failed decode returns 0x0, which then fails the caller's size check too.
  EXPECT_TRUE(pixels.ok()) << pixels.error();
  return pixels.ok() ? Size{pixels->width, pixels->height} : Size{};
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    const Status ready = initEngine(codecs);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with codecs that
    // aren't ready.
    ASSERT_TRUE(ready.ok()) << ready.error();
  }

  Expected<ProcessResult> run(ImageFile file, const char* opsText, Size initial = {}) {
    return runPipeline(std::move(file), ops(opsText), initial, codecs);
  }

  EngineCodecs codecs;
};

TEST_F(Pipeline, NoStepReturnsTheInputItselfWithTheInitialSize) {
  // The last case names all three steps but gives none of them work: crop and compress are
  // disabled, and null and 0 both count as no side given.
  const std::pair<const char*, Size> cases[] = {
      {"{}", {0, 0}},
      {"{}", {640, 480}},
      {R"({"crop":{"enabled":false,"region":{"x":0,"y":0,"width":5,"height":5}},
           "resize":{"width":null,"height":0},"compress":{"enabled":false}})",
       {17, 9}},
  };
  for (const auto& [opsText, initial] : cases) {
    SCOPED_TRACE(opsText);
    ImageFile input = badge("Badge.PNG");
    // A MIME type that fits no format shows that the input is handed back as it came, not
    // relabelled from its name or bytes.
    input.mimeType = "image/x-custom";
    auto result = run(input, opsText, initial);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->blob.bytes, input.bytes);
    EXPECT_EQ(result->blob.mimeType, "image/x-custom");
    EXPECT_EQ(result->blob.name, "Badge.PNG");
    EXPECT_EQ(result->filename, "Badge.PNG");
    // The size is passed on, not measured: the badge is 60x40, yet an initial size of 0x0 comes
    // back as 0x0.
    EXPECT_EQ(result->width, initial.width);
    EXPECT_EQ(result->height, initial.height);
  }
}

TEST_F(Pipeline, CompressOnlyReencodesAtTheQualityAndReportsTheInitialSize) {
  const ImageFile input = photo();
  // The initial size is wrong on purpose, as the photo is 120x80. A pipeline that measured the
  // picture would report that and fail.
  auto result = run(input, R"({"compress":{"enabled":true,"jpgQuality":40}})", {1000, 999});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->width, 1000) << "compression alone never measures";
  EXPECT_EQ(result->height, 999);
  EXPECT_EQ(result->filename, "photo.jpg");
  EXPECT_EQ(result->blob.mimeType, "image/jpeg");
  auto expected = encodeJpeg(*decodeToPixels(input.bytes), 40);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(result->blob.bytes, *expected);
}

TEST_F(Pipeline, CompressWithALongestSideReportsTheScaledSizeUnderTheSameName) {
  struct Case {
    ImageFile input;
    const char* ops;
    Size initial;
    bool scaled;
    Size reported;
  };
  // Scaling keeps the proportions: 120x80 with a longest side of 60 gives 60x40, and 160x120 with
  // 40 gives 40x30. Text such as "30" counts as a number. A limit equal to the longest side, a
  // limit of 0 and an SVG leave the size alone, and then the initial size is reported.
  const Case cases[] = {
      {photo("Photo.JPG"),
       R"({"compress":{"enabled":true,"maxEdge":60}})",
       {120, 80},
       true,
       {60, 40}},
      {badge(), R"({"compress":{"enabled":true,"maxEdge":"30"}})", {60, 40}, true, {30, 20}},
      {animation(), R"({"compress":{"enabled":true,"maxEdge":40}})", {160, 120}, true, {40, 30}},
      {photo(), R"({"compress":{"enabled":true,"maxEdge":120}})", {120, 80}, false, {120, 80}},
      {photo(), R"({"compress":{"enabled":true,"maxEdge":0}})", {120, 80}, false, {120, 80}},
      {icon(), R"({"compress":{"enabled":true,"maxEdge":16}})", {200, 100}, false, {200, 100}},
      // Without compression nothing scales.
      {photo(), R"({"compress":{"enabled":false,"maxEdge":16}})", {120, 80}, false, {120, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input.name) + " " + c.ops);
    auto result = run(c.input, c.ops, c.initial);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->scaled, c.scaled);
    EXPECT_EQ(result->width, c.reported.width);
    EXPECT_EQ(result->height, c.reported.height);
    EXPECT_EQ(result->filename, c.input.name) << "scaling keeps the name";
    if (c.scaled) {
      // For a GIF the size is taken from the screen size in its header, for the others from the
      // decoded pixels.
      const Size written = extensionOf(c.input.name) == "gif"
                               ? readGifScreenSize(result->blob.bytes)
                               : decodedSize(result->blob.bytes);
      EXPECT_EQ(written.width, c.reported.width);
      EXPECT_EQ(written.height, c.reported.height);
    }
  }
}

// The crop writes the only JPEG of the task, at q; a second compression would change the bytes.
TEST_F(Pipeline, CroppedJpegIsEncodedOnceAtTheTaskQuality) {
  struct Case {
    const char* compress;
    int quality;
  };
  // The crop's encoder takes jpgQuality even when compress is disabled, as the 92 shows. "85.9" is
  // cut to 85, 0 is raised to 1, and a null quality or a missing compress record gives 70.
  const Case cases[] = {
      {R"("compress":{"enabled":true,"jpgQuality":40})", 40},
      {R"("compress":{"enabled":false,"jpgQuality":92})", 92},
      {R"("compress":{"enabled":true,"jpgQuality":"85.9"})", 85},
      {R"("compress":{"enabled":true,"jpgQuality":null})", 70},
      {R"("compress":{"enabled":true,"jpgQuality":0})", 1},
      {R"("resize":null)", 70},
  };
  const ImageFile input = photo("pic.JPEG");
  Pixels pixels = *decodeToPixels(input.bytes);
  const Pixels cropped = cropPixels(pixels, Box{10, 20, 64, 40});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compress);
    // The crop part is left open after its comma; the case adds one more member and the last brace
    // closes the object.
    const std::string text =
        std::string(
            R"({"crop":{"enabled":true,"region":{"x":10,"y":20,"width":64,"height":40}},)") +
        c.compress + "}";
    auto result = run(input, text.c_str(), {120, 80});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->filename, "pic_64x40.jpeg");
    EXPECT_EQ(result->blob.mimeType, "image/jpeg");
    EXPECT_EQ(result->width, 64);
    EXPECT_EQ(result->height, 40);
    auto expected = encodeJpeg(cropped, c.quality);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(result->blob.bytes, *expected);
  }
}

TEST_F(Pipeline, ResizeMethodFollowsWhichSidesAreGiven) {
  struct Case {
    const char* resize;
    std::optional<Size> size;  // nullopt: the step is skipped
  };
  // The badge is 60x40. One given side sets the other by proportion: width 30 gives 30x20, height
  // 8 gives 12x8. Two given sides are taken as they are, so 45x7 distorts the picture. Zero,
  // negative numbers and text without a number count as not given, so "24" with "-1" becomes
  // 24x16.
  const Case cases[] = {
      {R"({"width":30,"height":null})", Size{30, 20}},
      {R"({"width":null,"height":10})", Size{15, 10}},
      {R"({"width":45,"height":7})", Size{45, 7}},
      {R"({"width":"24","height":"-1"})", Size{24, 16}},
      {R"({"width":-5,"height":8})", Size{12, 8}},
      {R"({"width":"abc","height":4})", Size{6, 4}},
      {R"({"width":0,"height":0})", std::nullopt},
      {R"({"width":null,"height":null})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resize);
    const std::string text = std::string(R"({"resize":)") + c.resize + "}";
    const ImageFile input = badge();
    auto result = run(input, text.c_str(), {60, 40});
    ASSERT_TRUE(result.ok()) << result.error();
    if (!c.size) {
      EXPECT_EQ(result->filename, "badge.png");
      EXPECT_EQ(result->blob.bytes, input.bytes);
      continue;
    }
    EXPECT_EQ(result->width, c.size->width);
    EXPECT_EQ(result->height, c.size->height);
    EXPECT_EQ(result->filename, "badge_" + std::to_string(c.size->width) + "x" +
                                    std::to_string(c.size->height) + ".png");
    EXPECT_EQ(result->blob.mimeType, "image/png");
    const Size decoded = decodedSize(result->blob.bytes);
    EXPECT_EQ(decoded.width, c.size->width);
    EXPECT_EQ(decoded.height, c.size->height);
  }
}

TEST_F(Pipeline, CropNeedsAnEnabledStepAndARegion) {
  // A region without the switch and the switch without a region are both treated as no crop, not
  // as an error.
  const char* skipped[] = {
      R"({"crop":{"enabled":true,"region":null}})",
      R"({"crop":{"enabled":true}})",
      R"({"crop":{"enabled":false,"region":{"x":0,"y":0,"width":5,"height":5}}})",
  };
  for (const char* text : skipped) {
    const ImageFile input = badge();
    auto result = run(input, text, {60, 40});
    ASSERT_TRUE(result.ok()) << text << ": " << result.error();
    EXPECT_EQ(result->filename, "badge.png") << text;
    EXPECT_EQ(result->blob.bytes, input.bytes) << text;
  }
}

TEST_F(Pipeline, NamesAccumulateOverCropAndResize) {
  // The resize works on the 50x30 crop and halves it, and each step appends its own size, so the
  // name tells the order in which they ran.
  auto result = run(badge("a.png"), R"({
      "crop":{"enabled":true,"region":{"x":5,"y":5,"width":50,"height":30}},
      "resize":{"width":25,"height":15},
      "compress":{"enabled":true}})");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filename, "a_50x30_25x15.png");
  EXPECT_EQ(result->width, 25);
  EXPECT_EQ(result->height, 15);
  EXPECT_EQ(result->blob.mimeType, "image/png");
  auto pixels = decodeToPixels(result->blob.bytes);
  ASSERT_TRUE(pixels.ok());
  EXPECT_EQ(pixels->width, 25);
  // A re-encoded PNG is a plain RGBA PNG (colour type 6): the compress step was skipped.
  ASSERT_GT(result->blob.bytes.size(), 25u);
  // Offset 25 follows 8 signature bytes, 8 of chunk length and type, 8 of width and height and 1
  // of bit depth, which makes it the colour type.
  EXPECT_EQ(result->blob.bytes[25], 6);
}

TEST_F(Pipeline, UpperCaseJpegResizedKeepsItsExtensionInLowerCase) {
  auto result = run(bigJpeg("IMG.JPG", 1280, 960), R"({"resize":{"width":640}})", {1280, 960});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filename, "IMG_640x480.jpg");
  EXPECT_EQ(result->blob.mimeType, "image/jpeg");
  const Size decoded = decodedSize(result->blob.bytes);
  EXPECT_EQ(decoded.width, 640);
  EXPECT_EQ(decoded.height, 480);
}

TEST_F(Pipeline, GifIsCroppedByTheOptimiserAndThenOptimisedAgain) {
  const ImageFile input = animation();
  auto result = run(input, R"({
      "crop":{"enabled":true,"region":{"x":10,"y":20,"width":100,"height":50}},
      "compress":{"enabled":true,"gifColors":2}})");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filename, "anim_100x50.gif");
  EXPECT_EQ(result->blob.mimeType, "image/gif");
  EXPECT_EQ(result->width, 100);
  EXPECT_EQ(result->height, 50);
  // The same two optimiser runs by hand, the second fed with the output of the first. Doing both
  // in one run or in the other order could give different bytes.
  auto cropped = codecs.gif->run(input.bytes, gifCropArgs(10, 20, 100, 50));
  ASSERT_TRUE(cropped.ok()) << cropped.error();
  auto optimised = codecs.gif->run(*cropped, gifCompressArgs(2));
  ASSERT_TRUE(optimised.ok()) << optimised.error();
  EXPECT_EQ(result->blob.bytes, *optimised);
  const Size screen = readGifScreenSize(result->blob.bytes);
  EXPECT_EQ(screen.width, 100);
  EXPECT_EQ(screen.height, 50);
}

TEST_F(Pipeline, GifResizeScalesByTheScreenSize) {
  // No initial size is passed, so the height has to come from the file itself: a 160x120 screen at
  // width 40 gives 120 * 40 / 160 = 30.
  auto result = run(animation(), R"({"resize":{"width":40,"height":null}})");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filename, "anim_40x30.gif");
  const Size screen = readGifScreenSize(result->blob.bytes);
  EXPECT_EQ(screen.width, 40);
  EXPECT_EQ(screen.height, 30);
}

TEST_F(Pipeline, SvgIsRewrittenAndThenMinified) {
  auto result = run(icon(), R"({"resize":{"width":100},"compress":{"enabled":true}})");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filename, "icon_100x50.svg");
  EXPECT_EQ(result->blob.mimeType, "image/svg+xml");
  EXPECT_EQ(result->width, 100);
  EXPECT_EQ(result->height, 50);
  // Only width and height follow the resize. The viewBox stays at 0 0 400 200 and the shapes keep
  // their coordinates, so the drawing scales without being rewritten.
  EXPECT_EQ(
      std::string(result->blob.bytes.begin(), result->blob.bytes.end()),
      R"(<?xml version="1.0" encoding="UTF-8"?><svg xmlns="http://www.w3.org/2000/svg" )"
      R"(width="100" height="50" viewBox="0 0 400 200"><rect x="10" y="10" width="380" )"
      R"(height="180" fill="#2879f6"/><circle cx="200" cy="100" r="60" fill="#ffffff"/></svg>)");
}

TEST_F(Pipeline, SvgCropMovesTheViewBox) {
  auto result =
      run(icon(), R"({"crop":{"enabled":true,"region":{"x":50,"y":25,"width":100,"height":50}}})");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filename, "icon_100x50.svg");
  // Measured from the written SVG, so the size in the file is checked and not just the one in the
  // name.
  auto size = svgNaturalSize(result->blob.bytes);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size->width, 100);
  EXPECT_EQ(size->height, 50);
}

TEST_F(Pipeline, FailuresCarryTheStepsMessage) {
  ImageFile svgAsPng = badge("pic.png");
  // PNG bytes and a .png name with an SVG MIME type: the MIME type alone is enough to make both
  // crop and resize refuse the file.
  svgAsPng.mimeType = "image/svg+xml";
  // The screen size takes four bytes after the six of the signature, and here three are left. The
  // next GIF is long enough but has width 0 and height 10, and is refused with the same message.
  ImageFile tinyGif{"short.gif", "image/gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}};
  ImageFile zeroGif{"zero.gif", "image/gif",
                    Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 10, 0, 0, 0}};
  const char* crop = R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":4,"height":4}}})";
  struct Case {
    ImageFile file;
    const char* ops;
    const char* message;
  };
  // A WebP name fails at the compress step even after a resize that works by itself, so a late
  // failure fails the whole task. A crop needs a number for x and a width above 0; text or a
  // missing x isn't read as 0.
  const Case cases[] = {
      {svgAsPng, crop, "SVG 光栅化仅支持在主线程执行"},
      {svgAsPng, R"({"resize":{"width":10}})", "SVG 光栅化仅支持在主线程执行"},
      {photo("a.webp"), R"({"resize":{"width":20},"compress":{"enabled":true}})", "不支持的格式"},
      {photo("a.webp"), R"({"compress":{"enabled":true}})", "不支持的格式"},
      {tinyGif, crop, "无法读取 GIF 尺寸"},
      {zeroGif, R"({"resize":{"width":10}})", "无法读取 GIF 尺寸"},
      {photo(), R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":0,"height":4}}})",
       "无效的裁剪区域"},
      {photo(), R"({"crop":{"enabled":true,"region":{"x":"left","y":0,"width":5,"height":4}}})",
       "无效的裁剪区域"},
      {photo(), R"({"crop":{"enabled":true,"region":{"y":0,"width":5,"height":4}}})",
       "无效的裁剪区域"},
      {ImageFile{"x.svg", "", Bytes{'<', 'p', '/', '>'}}, crop, "SVG 图片解码失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file.name) + " " + c.ops);
    auto result = run(c.file, c.ops);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST_F(Pipeline, WebpResizedIsJpegUnderItsOwnName) {
  auto result = run(photo("a.webp"), R"({"resize":{"width":60}})");
  ASSERT_TRUE(result.ok()) << result.error();
  // The name keeps its .webp extension although the output is a JPEG, so the MIME type is what
  // tells the real format.
  EXPECT_EQ(result->filename, "a_60x40.webp");
  EXPECT_EQ(result->blob.mimeType, "image/jpeg");
}

TEST(PipelineWithoutGifOptimiser, EveryGifOperationFails) {
  EngineCodecs lane;
  // Has to be set before initEngine, which then succeeds and leaves gif null. The lack of an
  // optimiser shows up later, when a GIF task asks for it.
  lane.withGifOptimiser = false;
  ASSERT_TRUE(initEngine(lane).ok());
  EXPECT_EQ(lane.gif, nullptr);
  const char* cases[] = {
      R"({"compress":{"enabled":true}})",
      R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":4,"height":4}}})",
      R"({"resize":{"width":10}})",
  };
  for (const char* text : cases) {
    auto result = runPipeline(animation("pic.gif"), ops(text), {}, lane);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error(), "GIF 引擎未就绪") << text;
  }
  // Other formats don't need the optimiser, so the same codecs still compress an SVG.
  auto svg = runPipeline(icon(), ops(R"({"compress":{"enabled":true}})"), {}, lane);
  EXPECT_TRUE(svg.ok());
}

TEST(BuildOutputName, DropsTheLastExtensionAndAddsTheBox) {
  // A name without a dot serves as both stem and extension, which gives noext twice. With a
  // trailing dot the extension is empty and the dot stays in the stem, and ".png" has an empty
  // stem. The extension is lowered in case, the stem is not.
  const std::pair<const char*, const char*> cases[] = {
      {"IMG.JPG", "IMG_640x480.jpg"},
      {"pic.JPEG", "pic_640x480.jpeg"},
      {"a.b.jpg", "a.b_640x480.jpg"},
      {"noext", "noext_640x480.noext"},
      {"x.", "x._640x480."},
      {".png", "_640x480.png"},
      {"图片.Png", "图片_640x480.png"},
  };
  for (const auto& [name, expected] : cases) {
    // The box starts at 3, 4, but its position must not appear in the name, just its width and
    // height.
    EXPECT_EQ(buildOutputName(name, Box{3, 4, 640, 480}), expected) << name;
  }
}

TEST(InitEngine, DecidesOnceAndNeverRetries) {
  const char* previous = std::getenv("MQDZ_GIFSICLE");
  // Copied because setenv may invalidate the pointer from getenv. Whether the variable was set at
  // all is still told by previous being null or not.
  const std::string saved = previous ? previous : "";
  setenv("MQDZ_GIFSICLE", "/nonexistent/gifsicle", 1);
  EngineCodecs codecs;
  const Status first = initEngine(codecs);
  // Restored before the first assertion, since a failing ASSERT leaves the test at once and would
  // pass the bad path on to later tests.
  if (previous) {
    setenv("MQDZ_GIFSICLE", saved.c_str(), 1);
  } else {
    unsetenv("MQDZ_GIFSICLE");
  }
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "找不到 gifsicle 程序: /nonexistent/gifsicle");
  // The variable is back to its old value by now, yet the error stays, because the outcome belongs
  // to this EngineCodecs. A new one, as good below, starts afresh.
  const Status second = initEngine(codecs);
  ASSERT_FALSE(second.ok()) << "a failed initialisation is never retried";
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(codecs.gif, nullptr);

  EngineCodecs good;
  ASSERT_TRUE(initEngine(good).ok());
  GifOptimiser* const optimiser = good.gif.get();
  ASSERT_NE(optimiser, nullptr);
  ASSERT_TRUE(initEngine(good).ok());
  EXPECT_EQ(good.gif.get(), optimiser) << "a second init prepares nothing again";
}

// One request through the handler, as the engine's loop runs it.
json reply(EngineCodecs& codecs, std::string header, Bytes payload = {}, Bytes* out = nullptr) {
  Frame answer = handleMessage(Frame{std::move(header), std::move(payload)}, codecs);
  if (out) *out = std::move(answer.payload);
  auto parsed = parseHeader(answer.header);
  EXPECT_TRUE(parsed.has_value()) << answer.header;
  return parsed.value_or(json());
}

TEST(MessageHandler, AnswersEveryRequestWithItsTaskId) {
  EngineCodecs codecs;
  struct Case {
    const char* request;
    json taskId;
    const char* message;
  };
  // The task id comes back with the type it had, number or text, and is null when the header is
  // unreadable or has none. A missing type is reported as "undefined" and other values by their
  // JSON text. No init has been sent yet, so these errors don't depend on one.
  const Case errors[] = {
      {R"({"type":"ping","taskId":7})", 7, "未知的 Worker 消息类型: ping"},
      {R"({"taskId":8})", 8, "未知的 Worker 消息类型: undefined"},
      {R"({"type":5,"taskId":9})", 9, "未知的 Worker 消息类型: 5"},
      {R"({"type":null,"taskId":"x"})", "x", "未知的 Worker 消息类型: null"},
      {R"({"type":true,"taskId":6})", 6, "未知的 Worker 消息类型: true"},
      {R"({"type":"process","taskId":10})", 10, "消息缺少字段: file"},
      {R"({"type":"process","taskId":11,"file":{}})", 11, "消息缺少字段: file.name"},
      {R"({"type":"process","taskId":12,"file":{"name":"a.bmp"},"ops":{"compress":{"enabled":true}}})",
       12, "不支持的格式"},
      {R"(not json)", nullptr, "消息头不是有效的 JSON 对象"},
      {R"([1,2])", nullptr, "消息头不是有效的 JSON 对象"},
      {R"({"type":"ping"})", nullptr, "未知的 Worker 消息类型: ping"},
  };
  for (const Case& c : errors) {
    const json answer = reply(codecs, c.request);
    EXPECT_EQ(answer["type"], "error") << c.request;
    EXPECT_EQ(answer["taskId"], c.taskId) << c.request;
    EXPECT_EQ(answer["message"], c.message) << c.request;
  }

  const json init = reply(codecs, R"({"type":"init","taskId":1})");
  // The pool refuses an engine of another build, so "init" names the engine's version.
  EXPECT_EQ(
      init,
      (json{{"type", "ok"}, {"taskId", 1}, {"result", nullptr}, {"version", versionStamp()}}));

  Bytes payload;
  const json processed =
      reply(codecs,
            R"({"type":"process","taskId":2,"file":{"name":"badge.png","mimeType":"image/png"},
                "ops":{"resize":{"width":30}},"initialSize":{"width":60,"height":40}})",
            readFixture("pipeline/badge_60x40.png"), &payload);
  EXPECT_EQ(processed["type"], "ok");
  EXPECT_EQ(processed["taskId"], 2);
  // The header carries the name, type and size, while the picture travels in the frame's payload,
  // which is decoded below. Comparing parsed JSON makes the order of the keys irrelevant.
  EXPECT_EQ(processed["result"], json::parse(R"({"filename":"badge_30x20.png",
      "mimeType":"image/png","width":30,"height":20})"));
  const Size decoded = decodedSize(payload);
  EXPECT_EQ(decoded.width, 30);
}

}  // namespace
}  // namespace mqdz
