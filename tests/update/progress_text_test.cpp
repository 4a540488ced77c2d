/*
 * Checks the sizes and percentages shown while an update downloads, using tables of inputs and
 * exact results. Sizes are tested alone first and then inside the progress message, which uses the
 * same format.
 */
#include "update/progress_text.h"

#include <gtest/gtest.h>

namespace mqdz::update {
namespace {

TEST(FormatFileSize, UsesBytesKilobytesAndMegabytesWithPrintfRounding) {
  struct Case {
    std::int64_t bytes;
    const char* expected;
  };
  // 1048575 bytes is 1023.999 KB, still under the megabyte limit, so it rounds to "1024 KB"
  // instead of turning into "1.0 MB".
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "2 KB"},  // 1.5 rounds to even
      {2560, "2 KB"},  // 2.5 rounds to even
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {1572864, "1.5 MB"},
      {1101004, "1.0 MB"},  // 1.04999… stays below the half
      {5LL * 1024 * 1024 * 1024, "5120.0 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFileSize(c.bytes), c.expected) << c.bytes;
}

TEST(DownloadProgress, ScalesIntoFiveToNinety) {
  struct Case {
    std::int64_t written;
    std::int64_t total;
    int percentage;
    const char* message;
  };
  // The downloaded share fills the 85 points from 5 to 90 and the fraction is dropped: 500 of 1000
  // gives 5 + 42.5, shown as 47.
  const Case cases[] = {
      {1, 1000, 5, "正在下载 1 B / 1000 B"},
      {500, 1000, 47, "正在下载 500 B / 1000 B"},
      {1000, 1000, 90, "正在下载 1000 B / 1000 B"},
      {0, 1000, 5, "正在下载 0 B / 1000 B"},
      {999, 1000, 89, "正在下载 999 B / 1000 B"},
      {5000, 1000, 90, "正在下载 5 KB / 1000 B"},  // more than declared stays at 90
      {1048576, 2097152, 47, "正在下载 1.0 MB / 2.0 MB"},
  };
  for (const auto& c : cases) {
    auto result = downloadProgress(c.written, c.total);
    ASSERT_TRUE(result.has_value()) << c.written;
    EXPECT_EQ(result->percentage, c.percentage) << c.written << "/" << c.total;
    EXPECT_EQ(result->message, c.message);
  }
}

// Without a positive total the optional stays empty, so callers must test it before reading a
// percentage.
TEST(DownloadProgress, NothingWithoutADeclaredLength) {
  EXPECT_FALSE(downloadProgress(10, 0).has_value());
  EXPECT_FALSE(downloadProgress(10, -1).has_value());
}

}  // namespace
}  // namespace mqdz::update
