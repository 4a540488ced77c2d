/*
 * Turns the outcomes of a batch into text: a JSON object per file, a closing JSON object with the
 * totals, and a progress bar. The functions share no state; a non-empty error alone decides that a
 * file failed, and summaryLine takes its sums from totalsOf.
 */
#include "cli/batch_report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace mqdz::cli {
namespace {

std::string percent(std::uint64_t before, std::uint64_t after) {
  // Zero bytes before would divide by zero, so that case is 0.0. Subtracting as doubles lets
  // growth come out negative: 1000 to 1100 gives "-10.0%".
  const double saving = before == 0 ? 0.0
                                    : (static_cast<double>(before) - static_cast<double>(after)) *
                                          100.0 / static_cast<double>(before);
  // One decimal, halves rounded up, as every number the program shows.
  char text[32];
  // 10000 to 8775 saves 12.25, which becomes floor(123.0) / 10 and prints "12.3%"; printf alone
  // would round the tie to 12.2.
  std::snprintf(text, sizeof text, "%.1f%%", std::floor(saving * 10.0 + 0.5) / 10.0);
  return text;
}

}  // namespace

std::string outcomeLine(const FileOutcome& outcome) {
  nlohmann::ordered_json line = {{"path", outcome.path}, {"name", outcome.name}};
  if (!outcome.error.empty()) {
    line["status"] = "failed";
    line["oldSize"] = outcome.oldSize;
    line["error"] = outcome.error;
  } else {
    line["status"] = outcome.keptSource ? "kept" : "compressed";
    line["oldSize"] = outcome.oldSize;
    line["newSize"] = outcome.newSize;
    line["output"] = outcome.output;
    if (outcome.scaled) line["scaled"] = true;
  }
  // A path may hold bytes that are not UTF-8; the replace handler writes U+FFFD for them, where
  // the default would throw.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

BatchTotals totalsOf(const std::vector<FileOutcome>& outcomes) {
  BatchTotals totals;
  for (const FileOutcome& o : outcomes) {
    if (!o.error.empty()) {
      ++totals.failures;
      continue;
    }
    totals.before += o.oldSize;
    totals.after += o.newSize;
  }
  return totals;
}

std::string summaryLine(const std::vector<FileOutcome>& outcomes) {
  const BatchTotals totals = totalsOf(outcomes);
  const nlohmann::ordered_json line = {{"files", outcomes.size()},
                                       {"failures", totals.failures},
                                       {"bytesBefore", totals.before},
                                       {"bytesAfter", totals.after},
                                       {"saving", percent(totals.before, totals.after)}};
  return line.dump();
}

std::string progressBar(std::size_t done, std::size_t total, std::size_t width) {
  // done must not exceed total, or width - filled wraps around. 12 of 40 at width 30 fills 9
  // cells; an empty batch shows a full bar.
  const std::size_t filled = total == 0 ? width : done * width / total;
  return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] " +
         std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace mqdz::cli
