/*
 * Runs each input through the PNG decoder and the sniffing entry, comparing both.
 */
#include "decode_check.h"
#include "engine/decode/decode_png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mqdz::fuzz::fuzzDecoder(mqdz::ByteView(data, size), mqdz::decodePngBytes, mqdz::looksLikePng);
  return 0;
}
