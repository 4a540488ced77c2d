// The texts `mqdz compress` shows a person at a terminal.
#include "cli/terminal_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mqdz::cli {
namespace {

TEST(TerminalReport, SizesReadLikeTheWindowsList) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0KB"},
      {1500, "1.5KB"},
      {1049, "1.0KB"},
      {1050, "1.1KB"},  // halves round up
      {300000, "300.0KB"},
      {999999, "1000.0KB"},  // the unit is chosen before rounding
      {1000000, "1.0MB"},
      {23000000, "23.0MB"},
      {1234567890, "1.2GB"},
      {18446744073709551615ull, "18.4EB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

FileOutcome outcome(std::string name, std::uint64_t oldSize, std::uint64_t newSize) {
  FileOutcome o;
  o.path = "in/" + name;
  o.name = std::move(name);
  o.oldSize = oldSize;
  o.newSize = newSize;
  return o;
}

TEST(TerminalReport, TheProgressLineTellsWhatBecameOfTheLatestFile) {
  FileOutcome compressed = outcome("photo.jpg", 1200000, 300000);
  FileOutcome kept = outcome("tiny.png", 500, 500);
  kept.keptSource = true;
  FileOutcome scaled = outcome("big.jpg", 4100000, 800000);
  scaled.scaled = true;
  FileOutcome failed = outcome("broken.jpg", 12, 0);
  failed.error = "无法识别的图片格式";
  const std::pair<FileOutcome, const char*> cases[] = {
      {compressed, "[12/100] photo.jpg 1.2MB → 300.0KB"},
      {kept, "[12/100] tiny.png 500 B（保留原图）"},
      {scaled, "[12/100] big.jpg 4.1MB → 800.0KB（已缩小）"},
      {failed, "[12/100] broken.jpg 失败"},
  };
  for (const auto& [latest, line] : cases) EXPECT_EQ(progressLine(12, 100, latest), line);
  EXPECT_EQ(failureLine(failed), "失败 in/broken.jpg: 无法识别的图片格式");
}

TEST(TerminalReport, TheSummaryCountsFilesFailuresAndTheSaving) {
  FileOutcome failed = outcome("broken.jpg", 12, 0);
  failed.error = "无法识别的图片格式";
  FileOutcome bigger = outcome("a.png", 1000, 1500);
  bigger.scaled = true;
  struct Case {
    std::vector<FileOutcome> outcomes;
    const char* text;
  };
  const Case cases[] = {
      {{}, "没有找到图片"},
      {{outcome("a.jpg", 2000000, 500000), outcome("b.png", 1000000, 1000000)},
       "共 2 个文件：3.0MB → 1.5MB，节省 50.0%"},
      {{outcome("a.jpg", 2000000, 500000), failed},
       "共 2 个文件，失败 1 个：2.0MB → 500.0KB，节省 75.0%"},
      {{failed, failed}, "共 2 个文件，失败 2 个"},
      {{bigger}, "共 1 个文件：1.0KB → 1.5KB，增大 50.0%"},
      {{outcome("empty.svg", 0, 0)}, "共 1 个文件：0 B → 0 B"},
      {{outcome("a.jpg", 3000, 2000)}, "共 1 个文件：3.0KB → 2.0KB，节省 33.3%"},
  };
  for (const Case& c : cases) EXPECT_EQ(summaryText(c.outcomes), c.text);
}

TEST(TerminalReport, LinesAreCutToTheTerminalsWidth) {
  struct Case {
    std::string line;
    std::size_t columns;
    std::string fitted;
  };
  const Case cases[] = {
      {"[1/2] a.jpg", 40, "[1/2] a.jpg"},
      {"abcdefg", 7, "abcdefg"},
      {"abcdefg", 5, "abcd…"},
      {"abcdefg", 1, "…"},
      {"图片压缩", 8, "图片压缩"},
      {"图片压缩", 7, "图片压…"},
      {"图片压缩", 6, "图片…"},  // a wide character never goes in half
      {"a图片", 4, "a图…"},
      {"a图片", 3, "a…"},
      {"", 10, ""},
      {"\xff\xfe tail", 4, "\xff\xfe …"},  // bytes that are no UTF-8 take a cell each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitColumns(c.line, c.columns), c.fitted) << c.line << " in " << c.columns;
  }
}

}  // namespace
}  // namespace mqdz::cli
