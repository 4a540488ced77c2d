#pragma once

// Texts and percentages shown while a package downloads. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace mqdz::update {

// "%d B" below 1024, "%.0f KB" below 1 MiB, else "%.1f MB" (rounding of printf).
std::string formatFileSize(std::int64_t bytes);

struct Progress {
  int percentage = 0;
  std::string message;
};

// 5 + written × 85 ÷ total (integer division), kept within 5 to 90, with
// "正在下载 <written> / <total>"; nothing when the reply declared no length (total ≤ 0).
std::optional<Progress> downloadProgress(std::int64_t written, std::int64_t total);

}  // namespace mqdz::update
