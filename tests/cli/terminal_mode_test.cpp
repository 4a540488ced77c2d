// `mqdz compress` typed at a real (pseudo-)terminal: words for a person instead of JSON lines,
// unless --json asks for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/cli_run.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The terminal's text split at line ends ("\r\n"); a line that was rewritten keeps every
// version, separated by the carriage returns that rewrote it.
std::vector<std::string> terminalLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(out.substr(start, end - start));
  }
  if (start < out.size()) lines.push_back(out.substr(start));
  return lines;
}

// What is left on a line once every rewrite has happened: the text after the last erase.
std::string shown(const std::string& line) {
  const std::string erase = "\r\033[K";
  const auto at = line.rfind(erase);
  return at == std::string::npos ? line : line.substr(at + erase.size());
}

void writeBatch(const fs::path& folder) {
  copyFixture("pipeline/photo_120x80.jpg", folder / "photo.jpg");
  copyFixture("pipeline/badge_60x40.png", folder / "badge.png");
  writeText(folder / "broken.jpg", "not an image");
}

TEST(TerminalMode, APersonSeesProgressFailuresAndASummaryInWords) {
  TempFolder temp;
  writeBatch(temp.path / "in");
  const CliRun run = runCliOnTerminal({"compress", "in", "-o", "out"}, temp.path);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.find("{\""), std::string::npos) << "no JSON on a terminal:\n" << run.out;

  // Every file is counted on the one line that rewrites itself.
  for (const char* step : {"[1/3] ", "[2/3] ", "[3/3] "}) {
    EXPECT_NE(run.out.find(std::string("\r\033[K") + step), std::string::npos) << step;
  }
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(photo\.jpg 8\.6KB → [0-9.]+KB)")))
      << run.out;

  const std::vector<std::string> lines = terminalLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(shown(lines[0]),
            "失败 " + (fs::path("in") / "broken.jpg").string() + ": 无法识别的图片格式");
  EXPECT_TRUE(std::regex_match(
      shown(lines[1]),
      std::regex(R"(共 3 个文件，失败 1 个：11\.6KB → [0-9.]+KB，节省 [0-9]+\.[0-9]%)")))
      << shown(lines[1]);
  // The outputs are written as ever.
  EXPECT_TRUE(fs::exists(temp.path / "out" / "photo.jpg"));
  EXPECT_TRUE(fs::exists(temp.path / "out" / "badge.png"));
}

TEST(TerminalMode, JsonAsksForTheScriptsLinesEvenOnATerminal) {
  TempFolder temp;
  writeBatch(temp.path / "in");
  const CliRun onTerminal =
      runCliOnTerminal({"compress", "in", "-o", "terminal", "--json"}, temp.path);
  const CliRun piped = runCli({"compress", "in", "-o", "piped"}, temp.path);
  EXPECT_EQ(onTerminal.status, 1);
  EXPECT_EQ(piped.status, 1);
  const std::vector<std::string> lines = terminalLines(onTerminal.out);
  ASSERT_EQ(lines.size(), piped.lines.size()) << onTerminal.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = nlohmann::json::parse(lines[i], nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << lines[i];
    nlohmann::json expected = piped.lines[i];
    // Only the output folder differs.
    if (expected.contains("output")) {
      std::string output = expected["output"];
      expected["output"] = std::regex_replace(output, std::regex("^piped/"), "terminal/");
    }
    EXPECT_EQ(line, expected);
  }
}

TEST(TerminalMode, ALongNameIsCutToTheTerminalsWidth) {
  TempFolder temp;
  const std::string name = std::string(60, 'x') + ".jpg";
  copyFixture("pipeline/photo_120x80.jpg", temp.path / name);
  const CliRun run = runCliOnTerminal({"compress", name, "-o", "out"}, temp.path, 40);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string erase = "\r\033[K";
  std::size_t progress = 0;
  for (std::size_t at = run.out.find(erase + "[1/1] "); at != std::string::npos;
       at = run.out.find(erase + "[1/1] ", at + 1)) {
    const std::size_t start = at + erase.size();
    const std::size_t end = run.out.find('\r', start);
    const std::string line = run.out.substr(start, end - start);
    EXPECT_TRUE(line.ends_with("…")) << line;
    EXPECT_LE(line.size(), 39u + 2u) << "39 one-cell characters and the three bytes of …";
    ++progress;
  }
  EXPECT_EQ(progress, 1u) << run.out;
  EXPECT_TRUE(fs::exists(temp.path / "out" / name));
}

}  // namespace
}  // namespace mqdz
