/*
 * Orders two version texts by cutting each at its first "-", comparing the dot-separated parts
 * before it from left to right, and looking at the suffixes only when those parts are equal. The
 * helpers work on views into the caller's texts and copy no characters.
 */
#include "update/version_order.h"

#include <algorithm>
#include <vector>

namespace mqdz::update {

namespace {

// Always gives at least one part: an empty text gives one empty part, and "1..2" gives "1", "" and
// "2".
std::vector<std::string_view> splitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers of any length: leading zeros dropped, then longer is larger.
int compareNumbers(std::string_view a, std::string_view b) {
  // For a text of zeros the search returns npos, so min limits the cut to the whole text; "000"
  // and "0" both become empty and compare equal. "09" becomes "9", which is shorter than "10" and
  // therefore smaller.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

int comparePart(std::string_view a, std::string_view b) {
  // An empty part counts as zero, so "1." equals "1.0".
  if (a.empty()) a = "0";
  if (b.empty()) b = "0";
  if (allDigits(a) && allDigits(b)) return compareNumbers(a, b);
  int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  std::size_t dashA = a.find('-');
  std::size_t dashB = b.find('-');
  std::string_view coreA = a.substr(0, dashA);
  std::string_view coreB = b.substr(0, dashB);
  auto partsA = splitParts(coreA);
  auto partsB = splitParts(coreB);
  std::size_t count = std::max(partsA.size(), partsB.size());
  for (std::size_t i = 0; i < count; ++i) {
    // The shorter version is filled up with zeros, which makes "2.0" equal to "2.0.0".
    std::string_view partA = i < partsA.size() ? partsA[i] : "0";
    std::string_view partB = i < partsB.size() ? partsB[i] : "0";
    if (int order = comparePart(partA, partB); order != 0) return order;
  }
  bool preA = dashA != std::string_view::npos;
  bool preB = dashB != std::string_view::npos;
  // Exactly one side has a suffix here, and that side is the earlier one.
  if (preA != preB) return preA ? -1 : 1;
  if (!preA) return 0;
  // Both suffixes still start with their "-", so the texts after it decide: "-beta" comes before
  // "-rc".
  int order = a.substr(dashA).compare(b.substr(dashB));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace mqdz::update
