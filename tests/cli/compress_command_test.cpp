/*
 * Runs the compress command as a program on real files and checks its exit status, its JSON lines
 * and the files it leaves behind. Each input gets one line and a summary comes last, so the tests
 * read the lines up to the last one as files and the last as totals. Status 0 means that nothing
 * failed, 1 that a file failed, and 2 that the arguments were refused before any work.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

TEST(CompressCommand, EveryFileOfAFolderIsAccountedForAndItsOutputDecodes) {
  TempFolder temp;
  const fs::path in = temp.path / "in";
  copyFixture("pipeline/photo_120x80.jpg", in / "photo.jpg");
  copyFixture("pipeline/photo_120x80.jpg", in / "sub" / "photo.jpg");
  copyFixture("pipeline/badge_60x40.png", in / "badge.PNG");
  copyFixture("pipeline/icon_200x100.svg", in / "icon.svg");
  copyFixture("gif/anim_160x120_two_frames.gif", in / "sub" / "anim.gif");
  writeText(in / "broken.jpg", "not an image");
  writeText(in / "notes.txt", "not collected");
  const fs::path out = temp.path / "out";

  const CliRun run = runCli({"compress", in.string(), "-o", out.string()}, temp.path);
  EXPECT_EQ(run.status, 1) << "one file failed";
  // Six images and the summary. notes.txt gets no line at all, while broken.jpg does, since it is
  // collected by its name and fails only when it is read.
  ASSERT_EQ(run.lines.size(), 7u);

  std::map<std::string, json> byPath;
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    // Keyed by full path because two inputs share the name photo.jpg.
    byPath[run.lines[i]["path"].get<std::string>()] = run.lines[i];
  }
  // Lines come in the folder walk's order: names in byte order, sub-folders in their place.
  std::vector<std::string> order;
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) order.push_back(run.lines[i]["name"]);
  // "sub" sorts after "photo.jpg", so its two files come last.
  EXPECT_EQ(order, (std::vector<std::string>{"badge.PNG", "broken.jpg", "icon.svg", "photo.jpg",
                                             "anim.gif", "photo.jpg"}));

  const json& broken = byPath[(in / "broken.jpg").string()];
  EXPECT_EQ(broken["status"], "failed");
  EXPECT_FALSE(broken["error"].get<std::string>().empty());

  struct Expect {
    fs::path source;
    std::string output;
    Size size;
  };
  // The output folder is flat: sub/photo.jpg meets a name already taken by the earlier photo.jpg
  // and becomes photo(1).jpg. An upper-case extension is left as it is. The SVG is checked apart,
  // by its natural size instead of decoded pixels.
  const Expect written[] = {
      {in / "photo.jpg", "photo.jpg", {120, 80}},
      {in / "sub" / "photo.jpg", "photo(1).jpg", {120, 80}},
      {in / "badge.PNG", "badge.PNG", {60, 40}},
      {in / "sub" / "anim.gif", "anim.gif", {160, 120}},
  };
  // Adds up the sizes that the lines report, to compare with the summary. The broken file is left
  // out of both sums, so the totals must cover only files that produced an output.
  std::uint64_t before = 0, after = 0;
  for (const Expect& e : written) {
    SCOPED_TRACE(e.source.string());
    const json& line = byPath[e.source.string()];
    ASSERT_NE(line["status"], "failed") << line;
    EXPECT_EQ(line["output"], (out / e.output).string());
    const Bytes bytes = readBytes(out / e.output);
    EXPECT_EQ(line["newSize"], bytes.size());
    // Equal is allowed, because a source that does not shrink is written out unchanged.
    EXPECT_LE(bytes.size(), fs::file_size(e.source));
    auto pixels = decodeToPixels(bytes);
    ASSERT_TRUE(pixels.ok()) << pixels.error();
    EXPECT_EQ(pixels->width, e.size.width);
    EXPECT_EQ(pixels->height, e.size.height);
    before += line["oldSize"].get<std::uint64_t>();
    after += line["newSize"].get<std::uint64_t>();
  }
  const json& svgLine = byPath[(in / "icon.svg").string()];
  EXPECT_EQ(svgLine["status"], "compressed");
  auto svgSize = svgNaturalSize(readBytes(out / "icon.svg"));
  ASSERT_TRUE(svgSize.ok()) << svgSize.error();
  EXPECT_EQ(svgSize->width, 200);
  before += svgLine["oldSize"].get<std::uint64_t>();
  after += svgLine["newSize"].get<std::uint64_t>();

  const json& summary = run.lines.back();
  EXPECT_EQ(summary["files"], 6);
  EXPECT_EQ(summary["failures"], 1);
  EXPECT_EQ(summary["bytesBefore"], before);
  EXPECT_EQ(summary["bytesAfter"], after);
  // Six files were collected and five written: the failed one leaves nothing in the output folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 5);
}

TEST(CompressCommand, KeepsTheSourceWhereTheResultIsNotSmallerAndSavesInTheDownloadFolder) {
  TempFolder temp;
  // This SVG has nothing left to remove, so the result cannot be smaller and the source must
  // arrive byte for byte.
  const std::string tight = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
  writeText(temp.path / "tight.svg", tight);
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");

  const CliRun run = runCli({"compress", "tight.svg", "photo.jpg"}, temp.path);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 3u);
  // Without -o the output goes to this folder under the working directory, which runCli takes as
  // its second argument.
  const fs::path folder = temp.path / "图片压缩-下载";
  EXPECT_EQ(run.lines[0]["status"], "kept");
  EXPECT_EQ(run.lines[0]["newSize"], tight.size());
  const Bytes kept = readBytes(folder / "tight.svg");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), tight);
  EXPECT_EQ(run.lines[1]["status"], "compressed");
  EXPECT_TRUE(fs::exists(folder / "photo.jpg"));
  EXPECT_EQ(run.lines[2]["failures"], 0);
}

TEST(CompressCommand, WithoutPathsOrWithAWrongWordItOnlyShowsUsage) {
  TempFolder temp;
  // a.jpg does not exist in these runs, yet the status is 2: the arguments are judged before any
  // path is looked at.
  EXPECT_EQ(runCli({"compress"}, temp.path).status, 2);
  EXPECT_EQ(runCli({"compress", "a.jpg", "--bogus"}, temp.path).status, 2);
  // Not a silent default quality either.
  const CliRun wordy = runCli({"compress", "a.jpg", "--quality", "high"}, temp.path);
  EXPECT_EQ(wordy.status, 2);
  EXPECT_NE(wordy.err.find("--quality 应为整数: high"), std::string::npos) << wordy.err;
  // None of the three refused runs may have created the default output folder.
  EXPECT_FALSE(fs::exists(temp.path / "图片压缩-下载"));
}

}  // namespace
}  // namespace mqdz
