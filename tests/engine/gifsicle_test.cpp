/*
 * Drives GifOptimiser with the real gifsicle and, for the timeout, with a shell script in its
 * place. The argument builders are first checked as plain string lists; the later tests pass such
 * lists to run together with a GIF's bytes and examine the bytes or the error it returns. Where
 * the exact output matters, gifsicle is also started directly with the same arguments and the two
 * results are compared byte for byte. Two tests change environment variables, which belong to the
 * whole process and so could affect the tests after them.
 */
#include "engine/encode/gifsicle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/pipeline/compress.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;

// The fatal ASSERT macros work only in functions returning void, so a failure is recorded here and
// null returned; callers must assert on the pointer before using it.
std::unique_ptr<GifOptimiser> makeOptimiser() {
  auto created = GifOptimiser::create();
  EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
  return created.ok() ? std::move(created).value() : nullptr;
}

// Reads the logical screen size, low byte first, so 160 is stored as 160, 0. The GIF must hold at
// least 10 bytes, which is why callers first assert that the run succeeded.
Size screenOf(const Bytes& gif) {
  return {gif[6] + 256 * gif[7], gif[8] + 256 * gif[9]};
}

TEST(GifArguments, AreTheFixedLists) {
  EXPECT_EQ(gifCompressArgs(256), (std::vector<std::string>{"--no-warnings", "--no-app-extensions",
                                                            "--optimize=3", "--colors=256"}));
  EXPECT_EQ(gifCompressArgs(2).back(), "--colors=2");
  EXPECT_EQ(gifScaleArgs(0.25), (std::vector<std::string>{"--no-warnings", "--scale", "0.2500"}));
  // Two factors are joined by an x, horizontal first: 200 / 400 is 0.5000 and 200 / 300 is 0.6667.
  EXPECT_EQ(gifScaleArgs(200.0 / 400, 200.0 / 300),
            (std::vector<std::string>{"--no-warnings", "--scale", "0.5000x0.6667"}));
  EXPECT_EQ(gifCropArgs(10, 20, 300, 200),
            (std::vector<std::string>{"--no-warnings", "--crop", "10,20+300x200"}));
}

TEST(GifArguments, ScaleHasFourDecimalsRoundedHalfUp) {
  // A factor below 0.00005 comes out as the text of zero, as 0.00004 shows.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.5, "0.5000"},     {1.0 / 3, "0.3333"}, {2, "2.0000"},       {2.0 / 3, "0.6667"},
      {0.00005, "0.0001"}, {0.00004, "0.0000"}, {1.23456, "1.2346"}, {12.5, "12.5000"}};
  for (const auto& [factor, text] : cases) EXPECT_EQ(formatScale(factor), text) << factor;
}

// The optimiser's output must be exactly what gifsicle itself writes for the same arguments.
TEST(GifOptimiserRun, MatchesGifsicleRunDirectly) {
  auto gif = makeOptimiser();
  ASSERT_TRUE(gif);
  const Bytes input = test::readFixture("gif/anim_160x120_two_frames.gif");
  test::TempDir dir;
  const std::vector<std::vector<std::string>> argLists = {
      gifCompressArgs(256), gifCompressArgs(16), gifScaleArgs(0.5), gifCropArgs(10, 20, 100, 50)};
  for (const auto& args : argLists) {
    auto ours = gif->run(input, args);
    ASSERT_TRUE(ours.ok()) << ours.error();
    std::vector<std::string> argv{"/usr/bin/gifsicle"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The reference run reads the fixture by path and writes to a file, while the optimiser was
    // given the same content as bytes. Each round overwrites ref.gif.
    argv.insert(argv.end(), {"-o", dir / "ref.gif",
                             test::fixturePath("gif/anim_160x120_two_frames.gif").string()});
    ASSERT_EQ(test::runProgram(argv), 0);
    EXPECT_EQ(*ours, test::readFile(dir / "ref.gif")) << args.back();
  }
}

// A GIF larger than a pipe holds, whose result is larger too: gifsicle writes while it reads.
TEST(GifOptimiserRun, ExchangesGifsLargerThanAPipeHolds) {
  auto gif = makeOptimiser();
  ASSERT_TRUE(gif);
  test::TempDir dir;
  const fs::path source = test::fixturePath("gif/anim_160x120_two_frames.gif");
  // Scaled up with little to optimise away: well over the 64 KiB a pipe holds, each way.
  ASSERT_EQ(test::runProgram(
                {"/usr/bin/gifsicle", "--scale", "20", "-o", dir / "big.gif", source.string()}),
            0);
  const Bytes big = test::readFile(dir / "big.gif");
  // Guards the premise of the test: a file that fitted in the pipe would pass without ever filling
  // it.
  ASSERT_GT(big.size(), 128u * 1024);
  // Writing all the input before reading any output would deadlock here: gifsicle would block on
  // its full output pipe while its own input pipe stayed full.
  auto ours = gif->run(big, gifCompressArgs(256));
  ASSERT_TRUE(ours.ok()) << ours.error();
  std::vector<std::string> argv{"/usr/bin/gifsicle"};
  for (const std::string& arg : gifCompressArgs(256)) argv.push_back(arg);
  argv.insert(argv.end(), {"-o", dir / "ref.gif", dir / "big.gif"});
  ASSERT_EQ(test::runProgram(argv), 0);
  EXPECT_GT(ours->size(), 128u * 1024);
  EXPECT_EQ(*ours, test::readFile(dir / "ref.gif"));
}

TEST(GifOptimiserRun, CropAndScaleChangeTheScreen) {
  auto gif = makeOptimiser();
  ASSERT_TRUE(gif);
  const Bytes input = test::readFixture("gif/anim_160x120_two_frames.gif");
  auto cropped = gif->run(input, gifCropArgs(10, 20, 100, 50));
  ASSERT_TRUE(cropped.ok()) << cropped.error();
  EXPECT_EQ(screenOf(*cropped).width, 100);
  EXPECT_EQ(screenOf(*cropped).height, 50);
  // The factors differ so that swapped axes would show: 160 * 0.5 = 80 and 120 * 0.25 = 30.
  auto scaled = gif->run(input, gifScaleArgs(0.5, 0.25));
  ASSERT_TRUE(scaled.ok()) << scaled.error();
  EXPECT_EQ(screenOf(*scaled).width, 80);
  EXPECT_EQ(screenOf(*scaled).height, 30);
}

// gifsicle exits 1 and may leave a partial file for these; none may come back as a result.
TEST(GifOptimiserRun, FailsWithGifsiclesMessageAndCleansUp) {
  auto gif = makeOptimiser();
  ASSERT_TRUE(gif);
  // Two rows have bad input; the third has a good GIF but a crop starting at 500,500, outside its
  // 160 x 120 screen.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"gif/truncated_anim.gif", gifCompressArgs(256)},
      {"gif/text_named.gif", gifCompressArgs(256)},
      {"gif/anim_160x120_two_frames.gif", gifCropArgs(500, 500, 10, 10)},
  };
  for (const auto& [fixture, args] : cases) {
    auto out = gif->run(test::readFixture(fixture), args);
    ASSERT_FALSE(out.ok()) << fixture;
    EXPECT_TRUE(out.error().starts_with("GIF 处理失败: ")) << out.error();
    // The prefix alone is not enough: some explanation has to follow it.
    EXPECT_GT(out.error().size(), std::string("GIF 处理失败: ").size()) << fixture;
  }
  // The instance stays usable after failures.
  EXPECT_TRUE(
      gif->run(test::readFixture("gif/anim_160x120_two_frames.gif"), gifCompressArgs(64)).ok());
}

TEST(GifOptimiserRun, StopsARunThatDoesNotFinish) {
  test::TempDir dir;
  const auto script = dir / "spinning-gifsicle";
  // The script neither reads its input nor exits, so only the timeout can end the run.
  test::writeFile(script, test::bytesOf("#!/bin/sh\nwhile :; do :; done\n"));
  chmod(script.c_str(), 0755);
  // The variable is needed only while create runs: the optimiser keeps using the script after it
  // is unset, and optimisers created later are not affected.
  setenv("MQDZ_GIFSICLE", script.c_str(), 1);
  auto created = GifOptimiser::create();
  unsetenv("MQDZ_GIFSICLE");
  ASSERT_TRUE(created.ok());
  auto gif = std::move(created).value();
  // The limit also appears in the message, so the expected text below depends on this number.
  gif->timeout = std::chrono::seconds(1);
  auto out = gif->run(test::readFixture("gif/anim_160x120_two_frames.gif"), gifCompressArgs(256));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "GIF 处理超时 (超过 1 秒)");
}

// Nothing of a run, successful or not, is left in the temporary folder.
TEST(GifOptimiserRun, LeavesNoFiles) {
  test::TempDir temp;
  const char* previous = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = previous ? previous : "";
  // Set before the optimiser is created, so the folder applies to creation as well as to the runs.
  setenv("TMPDIR", temp.path().c_str(), 1);
  auto gif = makeOptimiser();
  ASSERT_TRUE(gif);
  EXPECT_TRUE(
      gif->run(test::readFixture("gif/anim_160x120_two_frames.gif"), gifCompressArgs(16)).ok());
  EXPECT_FALSE(gif->run(test::readFixture("gif/truncated_anim.gif"), gifCompressArgs(16)).ok());
  // A variable that was not set before is removed again rather than left as an empty string.
  previous ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace mqdz
