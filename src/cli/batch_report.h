#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mqdz::cli {

// What became of one input file.
struct FileOutcome {
  std::string path;  // as collected
  std::string name;  // last element of path
  std::uint64_t oldSize = 0;
  std::uint64_t newSize = 0;  // bytes written; equals oldSize when the source was kept
  std::string output;         // the path written
  bool keptSource = false;    // the result did not save enough
  bool scaled = false;        // the result was shrunk to the longest side asked for
  std::string error;          // non-empty when the file failed
};

// The batch's totals: bytes before and after over the files that succeeded, and the failures.
struct BatchTotals {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::size_t failures = 0;
};
BatchTotals totalsOf(const std::vector<FileOutcome>& outcomes);

// One JSON line for a file: path, name, status ("compressed", "kept" or "failed"), oldSize and
// newSize and output, or error; "scaled": true after them for a scaled result.
std::string outcomeLine(const FileOutcome& outcome);

// The closing JSON line: files, failures, bytesBefore and bytesAfter over the files that
// succeeded, and saving as a percentage with one decimal ("12.3%").
std::string summaryLine(const std::vector<FileOutcome>& outcomes);

// "[##########----------] 12/40" for a terminal, `width` characters of bar.
std::string progressBar(std::size_t done, std::size_t total, std::size_t width = 30);

}  // namespace mqdz::cli
