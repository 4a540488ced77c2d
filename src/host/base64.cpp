/*
 * Converts bytes to padded base64 and back. Both directions rest on one alphabet, from which the
 * reverse table is built at compile time. Three bytes travel as one 24-bit number, cut into four
 * 6-bit indexes when encoding and reassembled when decoding.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace mqdz {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeReverse() {
  std::array<std::int8_t, 256> table{};
  // -1 marks characters outside the alphabet; 0 would be taken for "A".
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr auto kReverse = makeReverse();

Failure invalid() {
  return fail("不是有效的 base64");
}

}  // namespace

std::string encodeBase64(ByteView bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                      std::uint32_t{bytes[i + 2]};
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The single byte 0x4D becomes 0x4D0000, giving indexes 19 and 16, so "TQ==".
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Expected<Bytes> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return invalid();
  std::size_t padding = 0;
  // The length is a multiple of 4 here, so a non-empty text has a second-to-last character.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    // Only padding at the very end is skipped; "=" elsewhere is looked up and refused.
    std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::int8_t v = 0;
      if (k < digits) {
        v = kReverse[static_cast<unsigned char>(text[i + k])];
        if (v < 0) return invalid();
      }
      // Padding shifts in zeros, so the first byte sits at bit 16 whatever the digit count.
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (digits > 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (digits > 3) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace mqdz
