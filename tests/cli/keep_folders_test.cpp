// --keep-folders: each output keeps its place below the folder it was found in.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/cli_run.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Every regular file below `folder`, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) found.insert(entry.path().lexically_relative(folder).string());
  }
  return found;
}

TEST(KeepFolders, OutputsMirrorThePathBelowEachGivenFolder) {
  TempFolder temp;
  const fs::path in = temp.path / "IN";
  copyFixture("pipeline/photo_120x80.jpg", in / "a" / "b" / "x.jpg");
  copyFixture("pipeline/photo_120x80.jpg", in / "top.jpg");
  copyFixture("pipeline/badge_60x40.png", in / "a" / "badge.png");
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "more" / "a" / "b" / "x.jpg");
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "loose" / "x.jpg");
  const fs::path out = temp.path / "OUT";

  // Two folders with the same sub-path share it, with free names inside; a file given alone
  // lands at the top, whatever folder it sits in.
  const CliRun run = runCli(
      {"compress", "IN/", "more", "loose/x.jpg", "-o", out.string(), "--keep-folders"}, temp.path);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(filesBelow(out), (std::set<std::string>{"a/b/x.jpg", "a/b/x(1).jpg", "a/badge.png",
                                                    "top.jpg", "x.jpg"}));
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    const std::string output = run.lines[i]["output"];
    EXPECT_TRUE(fs::exists(output)) << output;
  }
  EXPECT_EQ(run.lines[0]["output"], (out / "a" / "b" / "x.jpg").string());
  EXPECT_EQ(readBytes(out / "a" / "b" / "x.jpg"), readBytes(out / "a" / "b" / "x(1).jpg"));
}

TEST(KeepFolders, WithoutTheFlagEveryOutputLandsAtTheTop) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "IN" / "a" / "b" / "x.jpg");
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "IN" / "x.jpg");
  const CliRun run = runCli({"compress", "IN", "-o", "OUT"}, temp.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(filesBelow(temp.path / "OUT"), (std::set<std::string>{"x.jpg", "x(1).jpg"}));
}

TEST(KeepFolders, AFolderThatCannotBeMadeFailsThatFileAlone) {
  TempFolder temp;
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "IN" / "a" / "x.jpg");
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "IN" / "y.jpg");
  // A file where the sub-folder would go.
  fs::create_directories(temp.path / "OUT");
  writeText(temp.path / "OUT" / "a", "in the way");
  const CliRun run = runCli({"compress", "IN", "-o", "OUT", "--keep-folders"}, temp.path);
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0]["name"], "x.jpg");
  EXPECT_EQ(run.lines[0]["status"], "failed");
  EXPECT_TRUE(run.lines[0]["error"].get<std::string>().starts_with("保存文件失败 (x.jpg): "))
      << run.lines[0];
  EXPECT_EQ(run.lines[1]["status"], "compressed");
  // No part file is left behind.
  EXPECT_EQ(filesBelow(temp.path / "OUT"), (std::set<std::string>{"a", "y.jpg"}));
}

}  // namespace
}  // namespace mqdz
