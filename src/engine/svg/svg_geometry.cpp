#include "engine/svg/svg_geometry.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "base/text.h"
#include "base/translate.h"

namespace mqdz {
namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t byteAt(std::string_view s, std::size_t pos) {
  return pos < s.size() ? static_cast<unsigned char>(s[pos]) : 0x100;
}

// Byte length of the whitespace character at pos, 0 if there is none. The set is JavaScript's
// \s (ASCII spaces plus the Unicode spaces and separators, in UTF-8): SVG is mostly written by
// web tools, and the same text should read the same way here.
std::size_t whitespaceAt(std::string_view s, std::size_t pos) {
  const std::size_t c = byteAt(s, pos);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  const std::size_t b1 = byteAt(s, pos + 1);
  const std::size_t b2 = byteAt(s, pos + 2);
  switch (c) {
    case 0xC2:  // U+00A0
      return b1 == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (b1 == 0x80)
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
      return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    case 0xEF:  // U+FEFF
      return b1 == 0xBB && b2 == 0xBF ? 3 : 0;
    default:
      return 0;
  }
}

bool lineBreakAt(std::string_view s, std::size_t pos) {
  const std::size_t c = byteAt(s, pos);
  if (c == '\n' || c == '\r') return true;
  // U+2028 and U+2029
  return c == 0xE2 && byteAt(s, pos + 1) == 0x80 &&
         (byteAt(s, pos + 2) == 0xA8 || byteAt(s, pos + 2) == 0xA9);
}

std::size_t skipWhitespace(std::string_view s, std::size_t pos) {
  while (const std::size_t n = whitespaceAt(s, pos)) pos += n;
  return pos;
}

bool startsWithNoCase(std::string_view s, std::size_t pos, std::string_view word) {
  return pos <= s.size() && startsWithIgnoringCase(s.substr(pos), word);
}

std::size_t findNoCase(std::string_view s, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
    if (startsWithNoCase(s, i, word)) return i;
  }
  return npos;
}

// The next position at or after a query where `found` holds. Repeated queries with growing
// positions reuse the last answer, so trying every start position of a long tag stays linear.
template <class Predicate>
class ForwardSearch {
 public:
  ForwardSearch(std::string_view s, Predicate found) : s_(s), found_(found) {}

  std::size_t from(std::size_t pos) {
    const bool reusable = searched_ && pos >= lastQuery_ && (answer_ == npos || answer_ >= pos);
    if (!reusable) {
      answer_ = npos;
      for (std::size_t i = pos; i < s_.size(); ++i) {
        if (found_(s_, i)) {
          answer_ = i;
          break;
        }
      }
    }
    searched_ = true;
    lastQuery_ = pos;
    return answer_;
  }

 private:
  std::string_view s_;
  Predicate found_;
  std::size_t lastQuery_ = 0;
  std::size_t answer_ = npos;
  bool searched_ = false;
};

struct AttributeMatch {
  std::size_t start;       // the whitespace character before the name
  std::size_t end;         // after the closing quote
  std::size_t valueStart;  // after the opening quote
  std::size_t valueEnd;    // the closing quote
};

// First `<ws>name<ws>*=<ws>*"value"` (or single quotes) outside any quoted value; name in any
// ASCII case, the value the shortest run without line breaks up to the same quote.
std::optional<AttributeMatch> findAttribute(std::string_view tag, std::string_view name) {
  ForwardSearch doubleQuote(tag, [](std::string_view s, std::size_t i) { return s[i] == '"'; });
  ForwardSearch singleQuote(tag, [](std::string_view s, std::size_t i) { return s[i] == '\''; });
  ForwardSearch lineBreak(tag, lineBreakAt);
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (tag[i] == '"' || tag[i] == '\'') {
      // `title="a width='5'"` names no width: skip to the closing quote.
      i = tag[i] == '"' ? doubleQuote.from(i + 1) : singleQuote.from(i + 1);
      if (i == npos) return std::nullopt;
      continue;
    }
    const std::size_t ws = whitespaceAt(tag, i);
    if (ws == 0 || !startsWithNoCase(tag, i + ws, name)) continue;
    std::size_t p = skipWhitespace(tag, i + ws + name.size());
    if (p >= tag.size() || tag[p] != '=') continue;
    p = skipWhitespace(tag, p + 1);
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
    const std::size_t close = tag[p] == '"' ? doubleQuote.from(p + 1) : singleQuote.from(p + 1);
    if (close == npos) continue;
    const std::size_t brk = lineBreak.from(p + 1);
    if (brk != npos && brk < close) continue;
    return AttributeMatch{i, close + 1, p + 1, close};
  }
  return std::nullopt;
}

struct TagRange {
  std::size_t start;
  std::size_t end;  // after ">"
};

bool isWordChar(std::size_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "<svg" in any case, not followed by a word character, up to the next ">". When the first
// such "<svg" has no ">" after it, no later one has either.
std::optional<TagRange> findRootTag(std::string_view text) {
  for (std::size_t i = text.find('<'); i != npos; i = text.find('<', i + 1)) {
    if (!startsWithNoCase(text, i, "<svg") || isWordChar(byteAt(text, i + 4))) continue;
    const std::size_t close = text.find('>', i + 4);
    if (close == npos) return std::nullopt;
    return TagRange{i, close + 1};
  }
  return std::nullopt;
}

// A whole piece as a decimal number (sign, digits, fraction, exponent); nothing else counts.
std::optional<double> parseNumber(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') {
    piece.remove_prefix(1);
    if (!piece.empty() && piece.front() == '-') return std::nullopt;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::size_t separatorAt(std::string_view s, std::size_t pos) {
  return byteAt(s, pos) == ',' ? 1 : whitespaceAt(s, pos);
}

// Exactly four finite numbers split at runs of whitespace and commas, else nothing.
std::optional<std::array<double, 4>> parseViewBox(std::string_view value) {
  const std::size_t begin = skipWhitespace(value, 0);
  std::size_t end = begin;
  for (std::size_t i = begin; i < value.size();) {
    const std::size_t ws = whitespaceAt(value, i);
    if (ws == 0)
      end = ++i;
    else
      i += ws;
  }
  value = value.substr(begin, end - begin);

  std::array<double, 4> numbers{};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t stop = pos;
    while (stop < value.size() && separatorAt(value, stop) == 0) ++stop;
    if (count == numbers.size()) return std::nullopt;
    const auto n = parseNumber(value.substr(pos, stop - pos));
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (stop == value.size()) break;
    pos = stop;
    while (const std::size_t n2 = separatorAt(value, pos)) pos += n2;
  }
  if (count != numbers.size()) return std::nullopt;
  return numbers;
}

// Four decimals, halves away from zero, judged on the exact value of the double (so 1/32 gives
// 0.0313), then written in the shortest form that reads back the same: "0.3333", "100", "0".
std::string formatViewBoxNumber(double v) {
  // 1100 fractional digits hold every digit a double can have, so nothing is rounded here.
  char exact[1500];
  std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(v));
  const std::string_view s(exact);
  const std::size_t dot = s.find('.');
  std::string digits(s.substr(0, dot));
  digits.append(s.substr(dot + 1, 4));
  if (s[dot + 5] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  digits.insert(digits.size() - 4, ".");
  double rounded = 0;
  const std::string sign = v < 0 ? "-" : "";
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), rounded);
  if (parsed.ec != std::errc()) return sign + digits;
  if (rounded == 0) return "0";
  char out[1500];
  const auto written = std::to_chars(out, out + sizeof out, rounded, std::chars_format::fixed);
  return sign + std::string(out, written.ptr);
}

constexpr char kNoSize[] = N_("SVG 图片缺少有效尺寸");

// The viewBox that shows `region` of the source at the scale of the tag's own viewBox (or of
// the source size when the tag has no valid one).
Expected<std::string> viewBoxFor(std::string_view tag, Size source, Box region) {
  std::array<double, 4> box{0, 0, static_cast<double>(source.width),
                            static_cast<double>(source.height)};
  if (const auto match = findAttribute(tag, "viewBox")) {
    const auto parsed =
        parseViewBox(tag.substr(match->valueStart, match->valueEnd - match->valueStart));
    if (parsed) box = *parsed;
  }
  if (source.width <= 0 || source.height <= 0) return fail(_(kNoSize));
  const double sx = box[2] / source.width;
  const double sy = box[3] / source.height;
  const std::array<double, 4> next{box[0] + region.x * sx, box[1] + region.y * sy,
                                   region.width * sx, region.height * sy};
  std::string text;
  for (const double v : next) {
    if (!std::isfinite(v)) return fail(_(kNoSize));
    if (!text.empty()) text += ' ';
    text += formatViewBoxNumber(v);
  }
  return text;
}

}  // namespace

std::string setSvgAttribute(std::string_view tag, std::string_view name, std::string_view value) {
  std::string attribute(name);
  attribute.append("=\"").append(value).append("\"");
  if (const auto match = findAttribute(tag, name)) {
    return std::string(tag.substr(0, match->start))
        .append(" ")
        .append(attribute)
        .append(tag.substr(match->end));
  }
  const std::size_t svg = findNoCase(tag, "<svg");
  if (svg == npos) return std::string(tag);
  return std::string(tag.substr(0, svg))
      .append("<svg ")
      .append(attribute)
      .append(tag.substr(svg + 4));
}

Expected<std::string> rewriteSvgGeometry(std::string_view text, Size source, Size newSize,
                                         Box region) {
  const auto range = findRootTag(text);
  if (!range) return fail(_("无效的 SVG 文件"));
  std::string tag(text.substr(range->start, range->end - range->start));
  tag = setSvgAttribute(tag, "width", std::to_string(newSize.width));
  tag = setSvgAttribute(tag, "height", std::to_string(newSize.height));
  if (region.x != 0 || region.y != 0 || newSize.width != source.width ||
      newSize.height != source.height) {
    const auto viewBox = viewBoxFor(tag, source, region);
    if (!viewBox) return viewBox.failure();
    tag = setSvgAttribute(tag, "viewBox", *viewBox);
  }
  std::string out;
  out.reserve(text.size() + tag.size());
  out.append(text.substr(0, range->start)).append(tag).append(text.substr(range->end));
  return out;
}

}  // namespace mqdz
