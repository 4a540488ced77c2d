#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz {

struct PaletteEntry {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Writes the quantiser's output as a compact palette PNG: only the entries the image uses, in
// first-use order, at the lowest bit depth that holds them, one IDAT deflated at level 9.
// Fails only when an index has no palette entry.
Expected<Bytes> encodeIndexedPng(ByteView indices, const std::vector<PaletteEntry>& palette,
                                 int width, int height);

// One chunk: data length, type, data, CRC over type and data.
Bytes pngChunk(std::string_view type, ByteView data);

std::uint32_t crc32(ByteView bytes);

}  // namespace mqdz
