#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace mqdz::files::testing {

// A PNG written by hand, so that tests choose every byte that matters.
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t bitDepth = 8;
  std::uint8_t colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;     // Adam7; only for bit depths of 8 and 16
  Bytes palette{};             // PLTE: RGB triples
  Bytes transparency{};        // tRNS
  std::vector<Bytes> rows{};   // samples of each row, without the filter byte
};

Bytes makePng(const PngSpec& spec);

// One chunk: length, type, data, CRC.
Bytes pngChunk(const std::string& type, const Bytes& data);
Bytes pngSignature();
Bytes pngHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                    std::uint8_t colorType, bool interlaced);

// One RGBA8 row from pixels given as {r, g, b, a}.
Bytes rgbaRow(const std::vector<std::vector<std::uint8_t>>& pixels);

}  // namespace mqdz::files::testing
