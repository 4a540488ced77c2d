/*
 * Builds the texts a person reads at the terminal from the outcomes of a batch, and leaves the
 * printing to the caller. sizeText supplies the sizes for both the progress line and the summary.
 * fitColumns walks a line by code points, using nextCodePoint to decode and cellsOf to measure, so
 * that a cut never splits a decoded character.
 */
#include "cli/terminal_report.h"

#include <cmath>
#include <cstdio>

#include "base/translate.h"

namespace mqdz::cli {
namespace {

// One decimal, halves rounded up, as every number the program shows.
std::string oneDecimal(double value) {
  char text[32];
  // Halves are settled before printing, since printf would round an exact half to even: 0.25
  // becomes floor(3.0) / 10 and shows as 0.3, not 0.2.
  std::snprintf(text, sizeof text, "%.1f", std::floor(value * 10.0 + 0.5) / 10.0);
  return text;
}

// The code point of `text` at `at`, which moves past it; a byte that starts no UTF-8 sequence
// stands for itself.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  // char may be signed; without the cast a lead byte of 0x80 or more could turn negative and match
  // no pattern.
  const auto lead = static_cast<unsigned char>(text[at]);
  const int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 1;
  // A sequence cut off by the end of the text is taken as a single byte. Every path advances `at`,
  // which is what ends the loop in fitColumns.
  if (length == 1 || at + static_cast<std::size_t>(length) > text.size()) {
    ++at;
    return lead;
  }
  // The mask keeps the payload bits of the lead byte. For "→" (E2 86 92) the length is 3, the mask
  // 0x0F and the start value 2; the two following bytes make it 0x86, then 0x2192.
  char32_t point = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    point =
        (point << 6) | (static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]) & 0x3F);
  }
  at += static_cast<std::size_t>(length);
  return point;
}

// East Asian wide and full-width characters take two cells of a terminal.
std::size_t cellsOf(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static constexpr char kUnits[] = "KMGTPEZY";
  std::size_t unit = 0;
  double divisor = 1000;
  // Each step up needs 1000 of the current unit: 1500000 gives rest 1500, moves to M and prints
  // 1.5MB. 999999 gives rest 999, stays at K and prints 1000.0KB. The bound leaves out the
  // terminating null of kUnits.
  for (std::uint64_t rest = bytes / 1000; rest >= 1000 && unit + 1 < sizeof kUnits - 1;
       rest /= 1000) {
    ++unit;
    divisor *= 1000;
  }
  return oneDecimal(static_cast<double>(bytes) / divisor) + kUnits[unit] + "B";
}

std::string progressLine(std::size_t done, std::size_t total, const FileOutcome& latest) {
  std::string line =
      "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + latest.name + " ";
  // The first state that applies decides: a failed file shows no sizes, a kept one only its old
  // size.
  if (!latest.error.empty()) return line + _("失败");
  if (latest.keptSource) return line + sizeText(latest.oldSize) + _("（保留原图）");
  line += sizeText(latest.oldSize) + " → " + sizeText(latest.newSize);
  if (latest.scaled) line += _("（已缩小）");
  return line;
}

std::string failureLine(const FileOutcome& outcome) {
  return fillIn(_("失败 %1: %2"), {outcome.path, outcome.error});
}

std::string summaryText(const std::vector<FileOutcome>& outcomes) {
  if (outcomes.empty()) return _("没有找到图片");
  const auto [before, after, failures] = totalsOf(outcomes);
  std::string text = fillIn(_("共 %1 个文件"), {std::to_string(outcomes.size())});
  if (failures > 0) text += fillIn(_("，失败 %1 个"), {std::to_string(failures)});
  if (failures == outcomes.size()) return text;
  text += fillIn(_("：%1 → %2"), {sizeText(before), sizeText(after)});
  // Without this the percentage below would divide by zero.
  if (before == 0) return text;
  // Converted before subtracting, because unsigned sizes would wrap when the results grew: 1000 to
  // 1250 bytes gives -25, shown as growth of 25.0.
  const double saving = (static_cast<double>(before) - static_cast<double>(after)) * 100.0 /
                        static_cast<double>(before);
  return text + (saving < 0 ? fillIn(_("，增大 %1%%"), {oneDecimal(-saving)})
                            : fillIn(_("，节省 %1%%"), {oneDecimal(saving)}));
}

std::string fitColumns(std::string_view line, std::size_t columns) {
  std::size_t used = 0, at = 0;
  std::size_t keep =
      0;  // the bytes that stay, with a cell left for "…", when a later one won't fit
  while (at < line.size()) {
    const std::size_t cells = cellsOf(nextCodePoint(line, at));
    if (used + cells > columns) return std::string(line.substr(0, keep)) + "…";
    used += cells;
    // `keep` trails behind so the "…" still has a cell. With "abcd" and 3 columns it stops at 2
    // when c fills the last cell, and d then yields "ab…"; "abc" fits and returns whole.
    if (used < columns) keep = at;
  }
  return std::string(line);
}

}  // namespace mqdz::cli
