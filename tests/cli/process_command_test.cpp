/*
 * Runs `mqdz process` on one input at a time and compares the exit status, the single JSON line on
 * stdout and the file written at the -o path. Successful runs are measured again from the written
 * bytes, so a line that reports the right size over a wrong picture still fails. Failing runs must
 * leave stdout empty and write no output, with status 2 for arguments that are refused and 1 for
 * trouble with the input or the engine. Each table row gets its own temporary folder, so no row
 * can pass on a file left by another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "engine/svg/svg.h"
#include "support/cli_run.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace test;

// The size an output decodes or renders to.
Size measured(const fs::path& path, const std::string& mimeType) {
  const Bytes bytes = readBytes(path);
  // The MIME type decides, not the extension, because the table test writes every output to
  // out.bin. An SVG is measured by its natural size and is not decoded to pixels. Failure gives a
  // default Size, which matches none of the expected sizes.
  if (mimeType == "image/svg+xml") {
    auto size = svgNaturalSize(bytes);
    return size ? *size : Size{};
  }
  auto pixels = decodeToPixels(bytes);
  return pixels ? Size{pixels->width, pixels->height} : Size{};
}

// One successful run. The fixture is copied to `inputName`, and the expected `filename` derives
// from that name, not from the fixture's. `size` is checked twice: against the reported line and
// against the written file.
struct PipelineCase {
  const char* label;
  const char* fixture;
  const char* inputName;
  std::vector<std::string> options;
  const char* filename;
  const char* mimeType;
  Size size;
};

// The reported name gains one _WxH part for each crop or resize that really ran, in that order. A
// skipped crop and compression add nothing.
TEST(ProcessCommand, RunsCropResizeAndCompressAndNamesTheOutputByTheBoxes) {
  // A null or absent side follows the other one: the 60x40 crop resized to width 30 gets height 40
  // * 30 / 60 = 20, hence photo_60x40_30x20.jpg, and the 60x40 badge at height 20 gets width 30.
  // With both sides given, the picture is stretched to fit, so 120x80 becomes exactly 64x48. The
  // extension comes out in lower case even for IMG.JPG. In the last row no step measures the
  // picture, so its size is passed in with --initial-size.
  const PipelineCase cases[] = {
      {"jpeg crop then resize",
       "pipeline/photo_120x80.jpg",
       "photo.jpg",
       {"--ops", R"({"crop":{"enabled":true,"region":{"x":10,"y":10,"width":60,"height":40}},
                    "resize":{"width":30,"height":null},"compress":{"enabled":true}})"},
       "photo_60x40_30x20.jpg",
       "image/jpeg",
       {30, 20}},
      {"upper-case jpeg, fitExact",
       "pipeline/photo_120x80.jpg",
       "IMG.JPG",
       {"--ops", R"({"resize":{"width":64,"height":48}})"},
       "IMG_64x48.jpg",
       "image/jpeg",
       {64, 48}},
      {"png fitHeight, compressed",
       "pipeline/badge_60x40.png",
       "badge.png",
       {"--ops", R"({"resize":{"width":null,"height":20},"compress":{"enabled":true}})"},
       "badge_30x20.png",
       "image/png",
       {30, 20}},
      {"gif crop with colours",
       "gif/anim_160x120_two_frames.gif",
       "anim.gif",
       {"--ops", R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":80,"height":60}},
                    "compress":{"enabled":true}})",
        "--gif-colors", "16"},
       "anim_80x60.gif",
       "image/gif",
       {80, 60}},
      {"svg resize on the svg lane",
       "pipeline/icon_200x100.svg",
       "icon.svg",
       {"--ops", R"({"resize":{"width":100},"compress":{"enabled":true}})"},
       "icon_100x50.svg",
       "image/svg+xml",
       {100, 50}},
      {"crop without a region is skipped",
       "pipeline/photo_120x80.jpg",
       "photo.jpg",
       {"--ops", R"({"crop":{"enabled":true,"region":null},"compress":{"enabled":true}})",
        "--initial-size", "120x80"},
       "photo.jpg",
       "image/jpeg",
       {120, 80}},
  };
  for (const PipelineCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    copyFixture(c.fixture, temp.path / c.inputName);
    // The -o path says where the bytes go, while the name in the JSON line is built from the
    // input's name. An unrelated out.bin keeps the two apart.
    std::vector<std::string> args{"process", c.inputName, "-o", "out.bin"};
    args.insert(args.end(), c.options.begin(), c.options.end());

    const CliRun run = runCli(args, temp.path);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    const json& line = run.lines[0];
    EXPECT_EQ(line["filename"], c.filename);
    EXPECT_EQ(line["mimeType"], c.mimeType);
    EXPECT_EQ(line["width"], c.size.width);
    EXPECT_EQ(line["height"], c.size.height);
    EXPECT_EQ(line["size"], fs::file_size(temp.path / "out.bin"));
    const Size written = measured(temp.path / "out.bin", c.mimeType);
    EXPECT_EQ(written.width, c.size.width);
    EXPECT_EQ(written.height, c.size.height);
  }
}

// With compression alone the reported size is whatever --initial-size said, or 0 by 0 without it.
// The 300x200 given for a 120x80 picture proves that the number is passed through and not
// measured.
TEST(ProcessCommand, CompressionAloneReportsTheGivenInitialSize) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  const CliRun unknown = runCli({"process", "photo.jpg", "-o", "a.jpg"}, temp.path);
  ASSERT_EQ(unknown.status, 0) << unknown.err;
  // at(0) throws when the program printed no line, which fails the test, where [0] would read
  // outside the vector.
  EXPECT_EQ(unknown.lines.at(0)["filename"], "photo.jpg");
  EXPECT_EQ(unknown.lines.at(0)["width"], 0);
  EXPECT_EQ(unknown.lines.at(0)["height"], 0);

  const CliRun given =
      runCli({"process", "photo.jpg", "-o", "b.jpg", "--initial-size", "300x200"}, temp.path);
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.lines.at(0)["width"], 300);
  EXPECT_EQ(given.lines.at(0)["height"], 200);
}

// A longest side in the ops shrinks the picture in the engine; the line says so and gives the
// new size. Without scaling the line has no such key.
TEST(ProcessCommand, ScaledCompressionReportsItsSizeAndSaysItScaled) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  // The longest side goes from 120 to 30, so the height becomes 80 * 30 / 120 = 20. These numbers
  // must replace the initial size of 120x80 in the line. Unlike a resize step, this scaling leaves
  // the file name without a size part.
  const CliRun scaled = runCli({"process", "photo.jpg", "-o", "a.jpg", "--initial-size", "120x80",
                                "--ops", R"({"compress":{"enabled":true,"maxEdge":30}})"},
                               temp.path);
  ASSERT_EQ(scaled.status, 0) << scaled.err;
  const json& line = scaled.lines.at(0);
  EXPECT_EQ(line["filename"], "photo.jpg");
  EXPECT_EQ(line["width"], 30);
  EXPECT_EQ(line["height"], 20);
  EXPECT_EQ(line["scaled"], true);
  const Size written = measured(temp.path / "a.jpg", "image/jpeg");
  EXPECT_EQ(written.width, 30);
  EXPECT_EQ(written.height, 20);

  // An edge equal to the longest side is the boundary case: nothing shrinks, and the initial size
  // is reported as given.
  const CliRun within = runCli({"process", "photo.jpg", "-o", "b.jpg", "--initial-size", "120x80",
                                "--ops", R"({"compress":{"enabled":true,"maxEdge":120}})"},
                               temp.path);
  ASSERT_EQ(within.status, 0) << within.err;
  EXPECT_FALSE(within.lines.at(0).contains("scaled")) << within.lines.at(0);
  EXPECT_EQ(within.lines.at(0)["width"], 120);
}

// --quality reaches every JPEG the pipeline writes: the compressor's and a resize's.
TEST(ProcessCommand, QualityOptionSetsTheJpegQualityOfEveryStep) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  // The empty route passes no --ops and so exercises the compressor by itself; the other one only
  // resizes, so its JPEG comes from the resize step.
  const std::vector<std::vector<std::string>> routes = {{},
                                                        {"--ops", R"({"resize":{"width":100}})"}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.empty() ? "compress" : "resize");
    std::uintmax_t sizes[2] = {};
    const char* qualities[2] = {"10", "95"};
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args{"process", "photo.jpg", "-o",
                                    "out.jpg", "--quality", qualities[i]};
      args.insert(args.end(), route.begin(), route.end());
      const CliRun run = runCli(args, temp.path);
      ASSERT_EQ(run.status, 0) << run.err;
      // Both qualities write to the same out.jpg, so the size has to be taken before the next run
      // replaces the file.
      sizes[i] = fs::file_size(temp.path / "out.jpg");
    }
    // The file at quality 95 must be more than twice as large as the one at 10. A route that
    // ignored the option would give two equal sizes and fail.
    EXPECT_LT(sizes[0] * 2, sizes[1]) << "quality 10 against 95";
  }
}

struct FailureCase {
  const char* label;
  std::vector<std::string> args;
  int status;
  const char* errorStart;  // what stderr begins with
  // The empty default lets rows that need no variables leave the field out.
  std::vector<std::string> environment = {};
};

TEST(ProcessCommand, FailuresPrintTheirTextOnStderrAndWriteNothing) {
  // The folder of the program under test, used to build an absolute engine path at which no file
  // exists.
  const std::string bin = fs::path(MQDZ_CLI_PATH).parent_path().string();
  // Only the start of stderr is compared. Texts ending in ": " leave the reason after them open,
  // while those ending in a line break also prove that nothing follows on that line. In "{crop:"
  // the reported byte 2 is the c, where a quoted key should begin. /bin/false exits with 1 at
  // once, which is the status quoted in the crash text.
  const FailureCase cases[] = {
      {"ops not JSON",
       {"process", "photo.jpg", "-o", "out", "--ops", "{crop:"},
       2,
       "--ops 不是有效的 JSON (第 2 个字节): {crop:"},
      {"ops not an object",
       {"process", "photo.jpg", "-o", "out", "--ops", "[1]"},
       2,
       "--ops 必须是 JSON 对象: [1]"},
      {"size without x",
       {"process", "photo.jpg", "-o", "out", "--initial-size", "800"},
       2,
       "--initial-size 应为 宽x高"},
      {"negative size",
       {"process", "photo.jpg", "-o", "out", "--initial-size", "800x-1"},
       2,
       "--initial-size 应为 宽x高"},
      {"size with a tail",
       {"process", "photo.jpg", "-o", "out", "--initial-size", "8x6x2"},
       2,
       "--initial-size 应为 宽x高"},
      {"quality not a number",
       {"process", "photo.jpg", "-o", "out", "--quality", "high"},
       2,
       "--quality 应为整数: high"},
      {"gif colours with a tail",
       {"process", "photo.jpg", "-o", "out", "--gif-colors", "64k"},
       2,
       "--gif-colors 应为整数: 64k"},
      {"quality out of range",
       {"process", "photo.jpg", "-o", "out", "--quality", "0"},
       2,
       "--quality 应在 1 到 100 之间: 0"},
      {"gif colours out of range",
       {"process", "photo.jpg", "-o", "out", "--gif-colors", "300"},
       2,
       "--gif-colors 应在 2 到 256 之间: 300"},
      {"no output", {"process", "photo.jpg"}, 2, "缺少输出文件"},
      {"missing input", {"process", "absent.jpg", "-o", "out"}, 1, "无法读取文件 (absent.jpg): "},
      {"crop region of width 0",
       {"process", "photo.jpg", "-o", "out", "--ops",
        R"({"crop":{"enabled":true,"region":{"x":0,"y":0,"width":0,"height":10}}})"},
       1,
       "无效的裁剪区域\n"},
      {"gif without a screen size",
       {"process", "tiny.gif", "-o", "out", "--ops", R"({"resize":{"width":10}})"},
       1,
       "无法读取 GIF 尺寸\n"},
      {"unsupported format", {"process", "pic.webp", "-o", "out"}, 1, "不支持的格式\n"},
      {"engine dies",
       {"process", "photo.jpg", "-o", "out"},
       1,
       "压缩引擎崩溃：引擎进程退出 (状态 1)",
       {"MQDZ_ENGINE=/bin/false"}},
      {"engine not found",
       {"process", "photo.jpg", "-o", "out"},
       1,
       "找不到 mqdz-engine: ",
       {"MQDZ_ENGINE=" + bin + "/no-such-engine"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
    // These are the same JPEG bytes that are accepted as photo.jpg, so the refusal expected for
    // this file rests on its name.
    copyFixture("pipeline/photo_120x80.jpg", temp.path / "pic.webp");
    // The width and height follow the six signature bytes and take four more, so nine bytes are
    // one short.
    writeText(temp.path / "tiny.gif", "GIF89a123");  // 9 bytes: no screen size

    const CliRun run = runCli(c.args, temp.path, c.environment);
    // These checks do not stop at the first mismatch, so a failing row shows its status, text and
    // leftovers together, and the remaining rows still run.
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.starts_with(c.errorStart)) << run.err;
    EXPECT_TRUE(run.lines.empty());
    EXPECT_FALSE(fs::exists(temp.path / "out"));
  }
}

}  // namespace
}  // namespace mqdz
