// `mqdz compress --format`: JPEG and PNG written as WebP or AVIF by the real engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_run.h"
#include "tests/image_check/decoded_output.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using namespace test;

// One of each format, in `folder`.
void writeMixedBatch(const fs::path& folder) {
  // Two formats that --format converts and two that it leaves alone; the tests below rely on these
  // names.
  copyFixture("pipeline/photo_120x80.jpg", folder / "photo.jpg");
  copyFixture("pipeline/badge_60x40.png", folder / "badge.PNG");
  copyFixture("gif/anim_160x120_two_frames.gif", folder / "anim.gif");
  copyFixture("pipeline/icon_200x100.svg", folder / "icon.svg");
}

TEST(CompressFormat, JpegAndPngBecomeTheFormatGifAndSvgStayAsTheyAre) {
  // Each format comes with its own decoder, so a file that only carries the new extension but
  // holds other bytes does not pass.
  const struct {
    const char* format;
    Expected<DecodedOutput> (*decode)(ByteView);
  } formats[] = {{"webp", decodeWebpFile}, {"avif", decodeAvifFile}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    TempFolder temp;
    writeMixedBatch(temp.path / "in");
    // The baseline without --format: the GIF and the SVG of the second run are compared with its
    // output, not with the sources, since they are still compressed as usual.
    const CliRun kept = runCli({"compress", "in", "-o", "kept"}, temp.path);
    const CliRun run = runCli({"compress", "in", "-o", "out", "--format", f.format}, temp.path);
    ASSERT_EQ(kept.status, 0) << kept.err;
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 5u) << run.out;

    const std::string ext = std::string(".") + f.format;
    const struct {
      const char* output;
      // The photo must come back without alpha and the badge with it, so a conversion that drops
      // transparency or adds a needless alpha channel fails.
      Size size;
      bool alpha;
    } converted[] = {{"photo", {120, 80}, false}, {"badge", {60, 40}, true}};
    for (const auto& c : converted) {
      SCOPED_TRACE(c.output);
      // The new extension replaces the old one, upper case included: badge.PNG becomes badge.webp.
      const fs::path written = temp.path / "out" / (c.output + ext);
      ASSERT_TRUE(fs::exists(written)) << run.out;
      auto back = f.decode(readBytes(written));
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_EQ(back->pixels.width, c.size.width);
      EXPECT_EQ(back->pixels.height, c.size.height);
      EXPECT_EQ(back->hasAlpha, c.alpha);
    }
    for (const char* same : {"anim.gif", "icon.svg"}) {
      EXPECT_EQ(readBytes(temp.path / "out" / same), readBytes(temp.path / "kept" / same)) << same;
    }
    for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
      const std::string output = run.lines[i]["output"];
      // The status is "compressed" for all four files. A "kept" source would have its own format
      // and name, and the checks above would not find the converted file.
      EXPECT_EQ(run.lines[i]["status"], "compressed") << run.lines[i];
      // A relative -o gives relative output paths in the lines, so they are joined to the working
      // directory first.
      EXPECT_EQ(fs::file_size(temp.path / output), run.lines[i]["newSize"].get<std::uintmax_t>());
    }
    // The converted file stands in for the original; no second output under the old name may
    // appear beside it.
    EXPECT_FALSE(fs::exists(temp.path / "out" / "photo.jpg"));
    EXPECT_FALSE(fs::exists(temp.path / "out" / "badge.PNG"));
  }
}

TEST(CompressFormat, ASourceKeptUnderTheMinimumSavingKeepsItsOwnFormatAndName) {
  for (const char* format : {"webp", "avif"}) {
    SCOPED_TRACE(format);
    TempFolder temp;
    copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
    // A saving of 99 percent would need a result of at most a hundredth of the source, which this
    // small photo does not reach in either format. The fallback is then the JPEG source itself,
    // not a recompressed JPEG, and it must not carry the .webp or .avif extension.
    const CliRun run =
        runCli({"compress", "photo.jpg", "-o", "out", "--format", format, "--min-saving", "99"},
               temp.path);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0]["status"], "kept");
    EXPECT_EQ(run.lines[0]["output"], "out/photo.jpg");
    EXPECT_EQ(readBytes(temp.path / "out" / "photo.jpg"), readBytes(temp.path / "photo.jpg"));
    EXPECT_LE(run.lines[0]["newSize"], run.lines[0]["oldSize"]);
  }
}

TEST(CompressFormat, QualitiesReachTheEncodersAndKeepIsTheUsualOutput) {
  TempFolder temp;
  writeMixedBatch(temp.path / "in");
  const CliRun plain = runCli({"compress", "in", "-o", "plain"}, temp.path);
  // With "keep" the WebP and AVIF qualities must have no effect. They are set very low here, so
  // that one leaking into the JPEG or PNG encoder would change the bytes.
  const CliRun keep = runCli({"compress", "in", "-o", "keep", "--format", "keep", "--webp-quality",
                              "5", "--avif-quality", "5"},
                             temp.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(keep.status, 0) << keep.err;
  for (const char* name : {"photo.jpg", "badge.PNG", "anim.gif", "icon.svg"}) {
    const Bytes a = readBytes(temp.path / "plain" / name);
    // Without this check, two empty files would compare as equal.
    ASSERT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, readBytes(temp.path / "keep" / name)) << name;
  }

  // Each quality option is tried with its own format, once at 5 and once left at its default.
  const struct {
    const char* format;
    const char* option;
  } cases[] = {{"webp", "--webp-quality"}, {"avif", "--avif-quality"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string low = std::string("low-") + c.format;
    const std::string usual = std::string("usual-") + c.format;
    ASSERT_EQ(runCli({"compress", "in/photo.jpg", "-o", low, "--format", c.format, c.option, "5"},
                     temp.path)
                  .status,
              0);
    ASSERT_EQ(
        runCli({"compress", "in/photo.jpg", "-o", usual, "--format", c.format}, temp.path).status,
        0);
    const std::string name = std::string("photo.") + c.format;
    // A quality that never reached the encoder would give two files of equal size, and the strict
    // comparison would fail.
    EXPECT_LT(fs::file_size(temp.path / low / name), fs::file_size(temp.path / usual / name));
  }
}

TEST(CompressFormat, WrongValuesShowTheirFaultAndTheUsage) {
  // Format names are matched exactly, so "WEBP" is refused. 101 and -1 lie just outside the
  // accepted range of 0 to 100, and "high" is reported as not being a whole number, not as out of
  // range.
  const struct {
    std::vector<std::string> args;
    const char* fault;
  } cases[] = {
      {{"--format", "gif"}, "--format 应为 keep、webp 或 avif: gif"},
      {{"--format", "WEBP"}, "--format 应为 keep、webp 或 avif: WEBP"},
      {{"--webp-quality", "101"}, "--webp-quality 应在 0 到 100 之间: 101"},
      {{"--avif-quality", "-1"}, "--avif-quality 应在 0 到 100 之间: -1"},
      {{"--avif-quality", "high"}, "--avif-quality 应为整数: high"},
  };
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> args = {"compress", "photo.jpg", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = runCli(args, temp.path);
    EXPECT_EQ(run.status, 2);
    // The fault has to come first on stderr, with the usage directly on the next line.
    EXPECT_TRUE(run.err.starts_with(std::string(c.fault) + "\n用法: mqdz compress")) << run.err;
    EXPECT_NE(run.err.find("--format keep|webp|avif"), std::string::npos);
    // The photo exists and could be compressed, so a missing "out" folder shows that the run
    // stopped at the arguments.
    EXPECT_FALSE(fs::exists(temp.path / "out"));
  }
}

}  // namespace
}  // namespace mqdz
