/*
 * Trims, counts and compares text held as UTF-8 bytes. Trimming and counting both step through
 * decodeFirst, which accepts only well-formed sequences; trimming stops at a malformed byte, while
 * counting steps over it. The case-insensitive helpers work byte by byte on lowered copies and
 * need no decoding.
 */
#include "base/text.h"

#include <cstdint>
#include <optional>

namespace mqdz {

namespace {

struct Decoded {
  char32_t codePoint;
  std::size_t length;
};

// One code point at the start of text; nullopt when the bytes form no valid sequence.
std::optional<Decoded> decodeFirst(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 goes from 0x3 over 0xC0 to 0x3000, the
    // ideographic space.
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms, values past Unicode's end and surrogates: C0 80 decodes to 0, below
  // the minimum 0x80 for two bytes.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

bool isSpace(char32_t cp) {
  switch (cp) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Length in bytes of the white space sequence that ends text, if its last code point is one.
std::size_t trailingSpaceLength(std::string_view text) {
  // A code point is at most four bytes: try each possible start.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    auto decoded = decodeFirst(text.substr(text.size() - length));
    // The sequence must fill the whole tail. In a space followed by a stray 0x80, the two-byte
    // tail decodes as a space of length 1, so nothing is trimmed.
    if (decoded && decoded->length == length) return isSpace(decoded->codePoint) ? length : 0;
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decodeFirst(text);
    if (!decoded || !isSpace(decoded->codePoint)) break;
    text.remove_prefix(decoded->length);
  }
  while (!text.empty()) {
    std::size_t length = trailingSpaceLength(text);
    if (length == 0) break;
    text.remove_suffix(length);
  }
  return text;
}

std::size_t countCodePoints(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    auto decoded = decodeFirst(text);
    // Dropping one byte on failure keeps the loop moving: a cut-off E3 80 counts as two.
    text.remove_prefix(decoded ? decoded->length : 1);
    ++count;
  }
  return count;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         asciiLower(text.substr(0, prefix.size())) == asciiLower(prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // Checked first, as the subtraction below would wrap round for a suffix longer than the text.
  return text.size() >= suffix.size() &&
         asciiLower(text.substr(text.size() - suffix.size())) == asciiLower(suffix);
}

std::string lowerExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "a.tar.GZ" gives ".gz", and a name ending in a dot gives ".".
  return dot == std::string_view::npos ? "" : asciiLower(name.substr(dot));
}

}  // namespace mqdz
