#pragma once

#include <cstdint>
#include <functional>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/translate.h"
#include "engine/image/pixels.h"

namespace mqdz {

// mozjpeg with the program's one option set (progressive, optimised Huffman, YCbCr, quant table 3,
// one trellis loop, 4:2:0). `quality` must already be clamped to 1..100; alpha is ignored.
// `exif`, when not empty, is an APP1 payload ("Exif\0\0" and its TIFF block, at most
// kMaxMarkerPayload bytes) written after the file's header. Pure function; safe on any thread.
Expected<Bytes> encodeJpeg(const Pixels& pixels, int quality, ByteView exif = {});

// The most bytes one JPEG marker segment carries after its length field.
inline constexpr std::size_t kMaxMarkerPayload = 65533;

// The most rows the encoder asks its source for at once.
inline constexpr int kJpegBandRows = 16;

// Hands the encoder its next `count` rows of RGBA (width × 4 bytes each, packed), valid until the
// next call, or null to stop the encode. Called on the encoding thread; must not throw.
using JpegRowSource = std::function<const std::uint8_t*(int count)>;

// As encodeJpeg, for a picture of `size` that arrives from `next` a band of rows at a time, so
// it need never be held whole. Fails with kJpegInputStopped when `next` stops. `sizeHint`, the
// output's likely size, only sets how much room the output starts with. Runs on the calling
// thread.
Expected<Bytes> encodeJpegRows(Size size, int quality, const JpegRowSource& next,
                               std::size_t sizeHint = 0, ByteView exif = {});

inline constexpr const char* kJpegInputStopped = N_("JPEG 编码失败: 输入中断");

}  // namespace mqdz
