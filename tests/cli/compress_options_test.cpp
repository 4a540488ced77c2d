// The choices `mqdz compress` takes, through the real engines on real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "engine/encode/png_encode.h"
#include "support/cli_run.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using namespace test;

// A two-way gradient under fixed noise: thousands of colours that the PNG filters cannot
// predict, so the palette's quality shows in the size.
void writeGradientPng(const fs::path& to) {
  Pixels pixels{96, 64, {}};
  // The fixed seed makes the same picture on each run. The unsigned arithmetic wraps at 32 bits,
  // which C++ defines, so the sequence is the same on each platform.
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 27);  // 0..31
  };
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      // No channel overflows a byte: red reaches at most 95 * 2 + 31 = 221, green 63 * 3 + 31 =
      // 220 and blue 95 + 63 + 31 = 189. A larger picture or steeper factors would wrap round and
      // break the gradient.
      pixels.rgba.push_back(static_cast<std::uint8_t>(x * 2 + noise()));
      pixels.rgba.push_back(static_cast<std::uint8_t>(y * 3 + noise()));
      pixels.rgba.push_back(static_cast<std::uint8_t>(x + y + noise()));
      pixels.rgba.push_back(255);
    }
  }
  auto png = encodeRgbaPng(pixels);
  // ASSERT macros need a function that returns void, and a failure here leaves this helper, not
  // the test that called it.
  ASSERT_TRUE(png.ok()) << png.error();
  fs::create_directories(to.parent_path());
  std::ofstream(to, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

// One of each format, in `folder`.
void writeMixedBatch(const fs::path& folder) {
  copyFixture("pipeline/photo_120x80.jpg", folder / "photo.jpg");
  writeGradientPng(folder / "gradient.png");
  copyFixture("gif/anim_160x120_two_frames.gif", folder / "anim.gif");
  copyFixture("pipeline/icon_200x100.svg", folder / "icon.svg");
}

TEST(CompressOptions, TheDefaultsGiveTheSameBytesAsNoOptions) {
  TempFolder temp;
  writeMixedBatch(temp.path / "in");
  const CliRun plain = runCli({"compress", "in", "-o", "plain"}, temp.path);
  // Spells out the default of each option. When a default changes in the program, this run has to
  // change with it, or the bytes below differ.
  const CliRun spelled =
      runCli({"compress", "in", "-o", "spelled", "--quality", "70", "--png-quality", "100",
              "--gif-colors", "256", "--min-saving", "0"},
             temp.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(spelled.status, 0) << spelled.err;
  for (const char* name : {"photo.jpg", "gradient.png", "anim.gif", "icon.svg"}) {
    SCOPED_TRACE(name);
    const Bytes a = readBytes(temp.path / "plain" / name);
    // Two empty files would be equal too, so the content is checked before the comparison.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, readBytes(temp.path / "spelled" / name));
  }
}

TEST(CompressOptions, PngQualityReachesThePalette) {
  TempFolder temp;
  writeGradientPng(temp.path / "gradient.png");
  // Without the option this run uses the default quality of 100, the other end of the scale from
  // the 5 below.
  const CliRun best = runCli({"compress", "gradient.png", "-o", "best"}, temp.path);
  const CliRun rough =
      runCli({"compress", "gradient.png", "-o", "rough", "--png-quality", "5"}, temp.path);
  ASSERT_EQ(best.status, 0) << best.err;
  ASSERT_EQ(rough.status, 0) << rough.err;
  ASSERT_EQ(rough.lines.size(), 2u);
  // A "kept" source would also leave a valid PNG of the right dimensions, so the status is checked
  // before the sizes mean anything.
  EXPECT_EQ(rough.lines[0]["status"], "compressed") << rough.lines[0];
  const Bytes bestBytes = readBytes(temp.path / "best" / "gradient.png");
  const Bytes roughBytes = readBytes(temp.path / "rough" / "gradient.png");
  EXPECT_LT(roughBytes.size(), bestBytes.size()) << "fewer colours pack smaller";
  // The smaller file must still be a whole picture: it decodes and has the dimensions that
  // writeGradientPng gave it.
  auto pixels = decodeToPixels(roughBytes);
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  EXPECT_EQ(pixels->width, 96);
  EXPECT_EQ(pixels->height, 64);
}

TEST(CompressOptions, GifColoursReachGifsicle) {
  TempFolder temp;
  copyFixture("gif/anim_160x120_two_frames.gif", temp.path / "anim.gif");
  const CliRun full = runCli({"compress", "anim.gif", "-o", "full"}, temp.path);
  const CliRun few = runCli({"compress", "anim.gif", "-o", "few", "--gif-colors", "2"}, temp.path);
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_EQ(few.status, 0) << few.err;
  // Only a difference is asked for: it shows that the option changed the output, and says nothing
  // about which file is smaller.
  EXPECT_NE(readBytes(temp.path / "full" / "anim.gif"), readBytes(temp.path / "few" / "anim.gif"));
}

TEST(CompressOptions, MinSavingKeepsASourceThatSavesLess) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  const auto sourceSize = fs::file_size(temp.path / "photo.jpg");
  const CliRun plain = runCli({"compress", "photo.jpg", "-o", "plain"}, temp.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Guards the unsigned subtraction below: for a compressed result the source is the larger of the
  // two.
  ASSERT_EQ(plain.lines[0]["status"], "compressed");
  const auto resultSize = fs::file_size(temp.path / "plain" / "photo.jpg");
  // The whole percentage this result saves, rounded down: asking for one more keeps the source,
  // asking for exactly that takes the result (its saving is a fraction above it).
  const auto saved = (sourceSize - resultSize) * 100 / sourceSize;
  // saved + 1 is passed as an option further down, and --min-saving accepts at most 99; a larger
  // value would be refused with status 2 instead of keeping the source.
  ASSERT_LT(saved, 99u);
  // With a source of 1000 bytes and a result of 755, the saving is 24.5 percent and saved is 24.
  // Asking for 25 keeps the source and asking for 24 takes the result. An exact 24 percent would
  // put the last run right on the limit, which this test does not mean to cover.
  ASSERT_NE((sourceSize - resultSize) * 100, saved * sourceSize) << "not a whole percentage";

  const CliRun kept =
      runCli({"compress", "photo.jpg", "-o", "kept", "--min-saving", std::to_string(saved + 1)},
             temp.path);
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.lines[0]["status"], "kept");
  EXPECT_EQ(readBytes(temp.path / "kept" / "photo.jpg"), readBytes(temp.path / "photo.jpg"));

  const CliRun taken = runCli(
      {"compress", "photo.jpg", "-o", "taken", "--min-saving", std::to_string(saved)}, temp.path);
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.lines[0]["status"], "compressed");
  // The option only decides between source and result. The result taken is the same as without the
  // option.
  EXPECT_EQ(readBytes(temp.path / "taken" / "photo.jpg"),
            readBytes(temp.path / "plain" / "photo.jpg"));
}

TEST(CompressOptions, ValuesOutOfRangeOrNotWholeStopBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The numbers sit mostly one step outside each range. Text that merely begins with a number,
  // such as "80.5", "10%" or "1024px", is not whole and is refused, not cut short. An empty value
  // is no number either, and "-1" after an option is read as its value, not as another option.
  const Case cases[] = {
      {{"--quality", "0"}, "--quality 应在 1 到 100 之间: 0"},
      {{"--quality", "101"}, "--quality 应在 1 到 100 之间: 101"},
      {{"--png-quality", "-1"}, "--png-quality 应在 0 到 100 之间: -1"},
      {{"--png-quality", "101"}, "--png-quality 应在 0 到 100 之间: 101"},
      {{"--png-quality", "80.5"}, "--png-quality 应为整数: 80.5"},
      {{"--gif-colors", "1"}, "--gif-colors 应在 2 到 256 之间: 1"},
      {{"--gif-colors", "257"}, "--gif-colors 应在 2 到 256 之间: 257"},
      {{"--gif-colors", "many"}, "--gif-colors 应为整数: many"},
      {{"--min-saving", "100"}, "--min-saving 应在 0 到 99 之间: 100"},
      {{"--min-saving", "-5"}, "--min-saving 应在 0 到 99 之间: -5"},
      {{"--min-saving", "10%"}, "--min-saving 应为整数: 10%"},
      {{"--min-saving", ""}, "--min-saving 应为整数: "},
      {{"--max-edge", "15"}, "--max-edge 应在 16 到 65535 之间: 15"},
      {{"--max-edge", "1"}, "--max-edge 应在 16 到 65535 之间: 1"},
      {{"--max-edge", "-1"}, "--max-edge 应在 16 到 65535 之间: -1"},
      {{"--max-edge", "65536"}, "--max-edge 应在 16 到 65535 之间: 65536"},
      {{"--max-edge", "1024px"}, "--max-edge 应为整数: 1024px"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so an output folder left by one case cannot be blamed on the
    // next.
    TempFolder temp;
    copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
    std::vector<std::string> args{"compress", "photo.jpg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.message);
    const CliRun run = runCli(args, temp.path);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(c.message + "\n用法: mqdz compress")) << run.err;
    // Programs that read JSON lines from stdout get nothing from a refused run; fault and usage go
    // to stderr.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(temp.path / "图片压缩-下载"));
  }
}

TEST(CompressOptions, TheLimitsThemselvesAreAccepted) {
  TempFolder temp;
  writeMixedBatch(temp.path / "in");
  // The lowest quality and colour count that are accepted, with the highest minimum saving.
  // Sources that end up kept because of the 99 do not count as failures, so the status is still 0.
  const CliRun run = runCli({"compress", "in", "-o", "out", "--quality", "1", "--png-quality", "0",
                             "--gif-colors", "2", "--min-saving", "99"},
                            temp.path);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 5u);
  EXPECT_EQ(run.lines[4]["failures"], 0);
}

}  // namespace
}  // namespace mqdz
