// `mqdz compress --max-edge` and `--keep-metadata`, through the real engines on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/decode/decode_pixels.h"
#include "engine/decode/exif_orientation.h"
#include "engine/encode/jpeg_encode.h"
#include "engine/encode/kept_exif.h"
#include "engine/geometry/geometry.h"
#include "support/cli_run.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using namespace test;

// A GIF is measured by its screen size in the file header, anything else by decoding it. A picture
// that fails to decode records a failure with its path and yields a default Size, so the test goes
// on to its other checks instead of stopping.
Size shownSize(const fs::path& file) {
  const Bytes bytes = readBytes(file);
  if (file.extension() == ".gif") return readGifScreenSize(bytes);
  auto pixels = decodeToPixels(bytes);
  EXPECT_TRUE(pixels.ok()) << file << ": " << pixels.error();
  return pixels.ok() ? Size{pixels->width, pixels->height} : Size{};
}

// The length 6 is given because the marker ends in two zero bytes; built from the bare literal,
// the view would stop after "Exif". The search runs over the whole file and does not parse
// segments, so it tells only whether the marker occurs somewhere.
bool carriesExif(const Bytes& jpeg) {
  const std::string_view exif("Exif\0\0", 6);
  return std::search(jpeg.begin(), jpeg.end(), exif.begin(), exif.end()) != jpeg.end();
}

// The same folder is compressed with and without the edge, so the plain run serves as the
// reference for files that the edge must leave alone.
TEST(MaxEdge, LargerPicturesShrinkUnderTheirOwnNameAndSmallerOnesAreUntouched) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "in" / "photo.jpg");
  copyFixture("pipeline/badge_60x40.png", temp.path / "in" / "badge.png");
  copyFixture("gif/anim_160x120_two_frames.gif", temp.path / "in" / "anim.gif");
  copyFixture("pipeline/icon_200x100.svg", temp.path / "in" / "icon.svg");
  const CliRun plain = runCli({"compress", "in", "-o", "plain"}, temp.path);
  const CliRun edged = runCli({"compress", "in", "-o", "edged", "--max-edge", "64"}, temp.path);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(edged.status, 0) << edged.err;
  // Four files and one more line after them; the loop below reads just the first four.
  ASSERT_EQ(edged.lines.size(), 5u);

  struct Expect {
    const char* name;
    bool scaled;
    Size size;  // of the written picture; 0 x 0 for the SVG
  };
  // The rows stand in the order of the output lines, by name, because they are matched by index.
  // With an edge of 64, 160x120 becomes 64x48, and 120x80 becomes 64x43 since 80 * 64 / 120 = 42.7
  // is rounded. The 60x40 badge already fits. The SVG is 200 wide and still counts as unscaled.
  const Expect expected[] = {
      {"anim.gif", true, {64, 48}},
      {"badge.png", false, {60, 40}},
      {"icon.svg", false, {}},
      {"photo.jpg", true, {64, 43}},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expect& e = expected[i];
    SCOPED_TRACE(e.name);
    const auto& line = edged.lines[i];
    EXPECT_EQ(line["name"], e.name);
    EXPECT_EQ(line["status"], "compressed") << line;
    // A missing key reads as false here, so this line alone would also accept "scaled": false; the
    // check in the else branch below demands that the key be absent.
    EXPECT_EQ(line.value("scaled", false), e.scaled) << line;
    EXPECT_EQ(line["output"], std::string("edged/") + e.name) << "the source's name";
    if (e.scaled) {
      const Size size = shownSize(temp.path / "edged" / e.name);
      EXPECT_EQ(size.width, e.size.width);
      EXPECT_EQ(size.height, e.size.height);
    } else {
      EXPECT_EQ(readBytes(temp.path / "edged" / e.name), readBytes(temp.path / "plain" / e.name))
          << "untouched by the edge";
      EXPECT_EQ(line["newSize"], plain.lines[i]["newSize"]);
      EXPECT_FALSE(line.contains("scaled"));
    }
  }
}

// A minimum saving of 99 percent would normally keep the source, as the second run proves. Scaling
// has to override that, or the user would get a picture larger than the edge asked for. The height
// follows from 80 * 100 / 120 = 66.7, rounded to 67.
TEST(MaxEdge, AScaledResultIsKeptWhateverTheMinimumSaving) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  const CliRun run = runCli(
      {"compress", "photo.jpg", "-o", "out", "--max-edge", "100", "--min-saving", "99"}, temp.path);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0]["status"], "compressed") << run.lines[0];
  EXPECT_EQ(run.lines[0]["scaled"], true);
  const Size size = shownSize(temp.path / "out" / "photo.jpg");
  EXPECT_EQ(size.width, 100);
  EXPECT_EQ(size.height, 67);
  // Differing bytes show that the output is a new picture and not a copy of the source.
  EXPECT_NE(readBytes(temp.path / "out" / "photo.jpg"), readBytes(temp.path / "photo.jpg"));

  // Not scaled, the same file keeps its source under that saving.
  const CliRun within =
      runCli({"compress", "photo.jpg", "-o", "within", "--max-edge", "120", "--min-saving", "99"},
             temp.path);
  ASSERT_EQ(within.status, 0) << within.err;
  EXPECT_EQ(within.lines[0]["status"], "kept") << within.lines[0];
  EXPECT_FALSE(within.lines[0].contains("scaled"));
}

// Covers 0, which leaves the picture at full size, and the edges 16 and 65535. At 16 the height is
// 80 * 16 / 120 = 10.7, rounded to 11.
TEST(MaxEdge, ZeroAndTheLimitsAreAccepted) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");
  const CliRun none = runCli({"compress", "photo.jpg", "-o", "none"}, temp.path);
  ASSERT_EQ(none.status, 0) << none.err;
  const std::pair<const char*, Size> cases[] = {
      {"0", {120, 80}},
      {"16", {16, 11}},
      {"65535", {120, 80}},
  };
  for (const auto& [edge, size] : cases) {
    SCOPED_TRACE(edge);
    const std::string out = std::string("edge") + edge;
    const CliRun run = runCli({"compress", "photo.jpg", "-o", out, "--max-edge", edge}, temp.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const Size written = shownSize(temp.path / out / "photo.jpg");
    EXPECT_EQ(written.width, size.width);
    EXPECT_EQ(written.height, size.height);
    // A width of 120 marks the cases where the edge changes nothing; their output must equal, byte
    // for byte, that of the run without the option.
    if (size.width == 120) {
      EXPECT_EQ(readBytes(temp.path / out / "photo.jpg"),
                readBytes(temp.path / "none" / "photo.jpg"));
    }
  }
}

TEST(KeepMetadata, ReachesTheEngineOnlyWhenAskedFor) {
  TempFolder temp;
  // A camera's photo stored on its side, with EXIF that says so: the photo fixture's pixels at a
  // camera's quality, the EXIF of the turned fixture.
  auto pixels = decodeToPixels(readBytes(fs::path(MQDZ_FIXTURES) / "pipeline/photo_120x80.jpg"));
  ASSERT_TRUE(pixels.ok()) << pixels.error();
  const Bytes turned =
      readBytes(fs::path(MQDZ_FIXTURES) / "decode/orientation_6_portrait_stored_landscape.jpg");
  // Quality 95 makes the source large enough for recompression to pay off. The status checks below
  // need "compressed", because a kept source would say nothing about what the engine does with the
  // EXIF.
  auto source = encodeJpeg(*pixels, 95, findExifPayload(turned));
  ASSERT_TRUE(source.ok()) << source.error();
  ASSERT_TRUE(carriesExif(*source));
  writeText(temp.path / "turned.jpg", std::string(source->begin(), source->end()));

  const CliRun kept =
      runCli({"compress", "turned.jpg", "-o", "kept", "--keep-metadata"}, temp.path);
  const CliRun dropped = runCli({"compress", "turned.jpg", "-o", "dropped"}, temp.path);
  ASSERT_EQ(kept.status, 0) << kept.err;
  ASSERT_EQ(dropped.status, 0) << dropped.err;
  ASSERT_EQ(kept.lines[0]["status"], "compressed") << kept.lines[0];
  ASSERT_EQ(dropped.lines[0]["status"], "compressed") << dropped.lines[0];
  const Bytes withExif = readBytes(temp.path / "kept" / "turned.jpg");
  EXPECT_TRUE(carriesExif(withExif));
  // The engine turns the pixels upright, so the EXIF it keeps must say 1. With the old orientation
  // left in, a reader would turn the picture a second time. The stored 120x80 therefore has to
  // show as 80x120 in both outputs, with the EXIF or without it.
  EXPECT_EQ(exifOrientation(findExifPayload(withExif)), 1);
  EXPECT_FALSE(carriesExif(readBytes(temp.path / "dropped" / "turned.jpg")));
  for (const char* folder : {"kept", "dropped"}) {
    const Size size = shownSize(temp.path / folder / "turned.jpg");
    EXPECT_EQ(size.width, 80) << folder << ": turned upright once, not twice";
    EXPECT_EQ(size.height, 120) << folder;
  }
}

}  // namespace
}  // namespace mqdz
