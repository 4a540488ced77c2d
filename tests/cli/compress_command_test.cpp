#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "decode_pixels.h"
#include "svg.h"

extern char** environ;

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh folder, removed with everything in it.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "mqdz-cli-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct CliRun {
  int status = -1;
  std::vector<json> lines;  // stdout, one JSON value per line
};

// Runs mqdz-cli with `args` in `workingDir`, stdout collected, no shell.
CliRun runCli(const std::vector<std::string>& args, const fs::path& workingDir) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  std::vector<std::string> text{MQDZ_CLI_PATH};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, MQDZ_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  CliRun run;
  std::string collected;
  char buffer[4096];
  for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    collected.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(collected);
  for (std::string line; std::getline(lines, line);) {
    run.lines.push_back(json::parse(line, nullptr, false));
  }
  return run;
}

void copyFixture(const std::string& fixture, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(MQDZ_FIXTURES) / fixture, to);
}

void writeText(const fs::path& to, const std::string& text) {
  std::ofstream(to, std::ios::binary) << text;
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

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
  ASSERT_EQ(run.lines.size(), 7u);

  std::map<std::string, json> byPath;
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
    byPath[run.lines[i]["path"].get<std::string>()] = run.lines[i];
  }
  // Lines come in the folder walk's order: names in byte order, sub-folders in their place.
  std::vector<std::string> order;
  for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) order.push_back(run.lines[i]["name"]);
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
  const Expect written[] = {
      {in / "photo.jpg", "photo.jpg", {120, 80}},
      {in / "sub" / "photo.jpg", "photo(1).jpg", {120, 80}},
      {in / "badge.PNG", "badge.PNG", {60, 40}},
      {in / "sub" / "anim.gif", "anim.gif", {160, 120}},
  };
  std::uint64_t before = 0, after = 0;
  for (const Expect& e : written) {
    SCOPED_TRACE(e.source.string());
    const json& line = byPath[e.source.string()];
    ASSERT_NE(line["status"], "failed") << line;
    EXPECT_EQ(line["output"], (out / e.output).string());
    const Bytes bytes = readBytes(out / e.output);
    EXPECT_EQ(line["newSize"], bytes.size());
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
  auto svgSize = renderSvg(readBytes(out / "icon.svg"));
  ASSERT_TRUE(svgSize.ok()) << svgSize.error();
  EXPECT_EQ(svgSize->width, 200);
  before += svgLine["oldSize"].get<std::uint64_t>();
  after += svgLine["newSize"].get<std::uint64_t>();

  const json& summary = run.lines.back();
  EXPECT_EQ(summary["files"], 6);
  EXPECT_EQ(summary["failures"], 1);
  EXPECT_EQ(summary["bytesBefore"], before);
  EXPECT_EQ(summary["bytesAfter"], after);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 5);
}

TEST(CompressCommand, KeepsTheSourceWhereTheResultIsNotSmallerAndSavesInTheDownloadFolder) {
  TempFolder temp;
  const std::string tight = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
  writeText(temp.path / "tight.svg", tight);
  copyFixture("pipeline/photo_120x80.jpg", temp.path / "photo.jpg");

  const CliRun run = runCli({"compress", "tight.svg", "photo.jpg"}, temp.path);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 3u);
  const fs::path folder = temp.path / "图片压缩-下载";
  EXPECT_EQ(run.lines[0]["status"], "kept");
  EXPECT_EQ(run.lines[0]["newSize"], tight.size());
  const Bytes kept = readBytes(folder / "tight.svg");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), tight);
  EXPECT_EQ(run.lines[1]["status"], "compressed");
  EXPECT_TRUE(fs::exists(folder / "photo.jpg"));
  EXPECT_EQ(run.lines[2]["failures"], 0);
}

TEST(CompressCommand, WithoutPathsItOnlyShowsUsage) {
  TempFolder temp;
  EXPECT_EQ(runCli({"compress"}, temp.path).status, 2);
  EXPECT_EQ(runCli({"compress", "a.jpg", "--bogus"}, temp.path).status, 2);
  EXPECT_FALSE(fs::exists(temp.path / "图片压缩-下载"));
}

}  // namespace
}  // namespace mqdz
