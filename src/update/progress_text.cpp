/*
 * Formats byte counts and turns download progress into a percentage with a message.
 */
#include "update/progress_text.h"

#include <algorithm>
#include <cstdio>

#include "base/translate.h"

namespace mqdz::update {

std::string formatFileSize(std::int64_t bytes) {
  char text[64];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    // Rounding can reach the next unit: 1048575 bytes print as "1024 KB".
    std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return text;
}

std::optional<Progress> downloadProgress(std::int64_t written, std::int64_t total) {
  if (total <= 0) return std::nullopt;
  // With 50 of 200 bytes, 5 + 4250 / 200 gives 26; a full download gives 90, and the clamp holds
  // it there if more arrives.
  std::int64_t percentage = std::clamp<std::int64_t>(5 + written * 85 / total, 5, 90);
  return Progress{static_cast<int>(percentage),
                  _("正在下载 ") + formatFileSize(written) + " / " + formatFileSize(total)};
}

}  // namespace mqdz::update
