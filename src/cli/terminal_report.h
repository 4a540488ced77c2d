#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_report.h"

namespace mqdz::cli {

// What `mqdz compress` shows a person at a terminal instead of JSON lines. Pure functions; any
// thread.

// A size as the window's list shows it: "999 B", "1.5KB", "23.0MB" (one decimal, halves up, the
// unit chosen before rounding).
std::string sizeText(std::uint64_t bytes);

// The line that rewrites itself: "[12/100] photo.jpg 1.2MB → 300.0KB", with what became of the
// file that just finished (kept source, scaled, failed).
std::string progressLine(std::size_t done, std::size_t total, const FileOutcome& latest);

// The line that stays for a file that failed: "失败 PATH: message".
std::string failureLine(const FileOutcome& outcome);

// The closing summary: files, failures, bytes before and after the files that succeeded, and
// the saving.
std::string summaryText(const std::vector<FileOutcome>& outcomes);

// `line` cut to at most `columns` terminal cells (CJK characters take two), with "…" where it
// was cut, so that a carriage return can still rewrite it.
std::string fitColumns(std::string_view line, std::size_t columns);

}  // namespace mqdz::cli
