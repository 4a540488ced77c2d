#include "engine/svg/svg.h"

namespace mqdz {
namespace {

// Byte length of the whitespace character that starts at `i`, or 0. The set is the one the
// views' regular expressions call \s: ASCII blanks plus the Unicode space separators.
std::size_t whitespaceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(s[i + k]); };
  const std::size_t left = s.size() - i;
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && left >= 2 && b(1) == 0xA0) return 2;
  if (left < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
    return b(2) >= 0x80 ? 3 : 0;  // U+2000..200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;  // U+FEFF
  return 0;
}

std::size_t skipWhitespace(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t n = whitespaceAt(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

std::string removeComments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto open = s.find("<!--", i);
    if (open == std::string_view::npos) break;
    const auto close = s.find("-->", open + 4);
    if (close == std::string_view::npos) break;  // an unclosed comment is left alone
    out.append(s.substr(i, open - i));
    i = close + 3;
  }
  out.append(s.substr(i));
  return out;
}

std::string joinTags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '>') {
      const std::size_t end = skipWhitespace(s, i + 1);
      if (end > i + 1 && end < s.size() && s[end] == '<') {
        out += "><";
        i = end + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

std::string foldRuns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t first = whitespaceAt(s, i);
    if (first == 0) {
      out += s[i++];
      continue;
    }
    const std::size_t end = skipWhitespace(s, i);
    if (end - i == first) {
      out.append(s.substr(i, first));  // a single whitespace character stays as it is
    } else {
      out += ' ';
    }
    i = end;
  }
  return out;
}

std::string trim(std::string_view s) {
  std::size_t start = skipWhitespace(s, 0);
  std::size_t end = s.size();
  // Walk back over whole characters: find the last non-whitespace character from the front.
  std::size_t lastEnd = start;
  for (std::size_t i = start; i < end;) {
    const std::size_t n = whitespaceAt(s, i);
    if (n) {
      i += n;
    } else {
      ++i;
      while (i < end && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      lastEnd = i;
    }
  }
  return std::string(s.substr(start, lastEnd - start));
}

}  // namespace

std::string minifySvg(std::string_view text) {
  return trim(foldRuns(joinTags(removeComments(text))));
}

}  // namespace mqdz
