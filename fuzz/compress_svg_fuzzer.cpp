#include "engine/pipeline/compress.h"
#include "engine/svg/svg.h"
#include "fuzz_check.h"

using namespace mqdz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ImageFile file{"input.svg", "image/svg+xml", Bytes(data, data + size)};
  const auto out = compressByFormat(file, CompressOptions{}, nullptr);
  if (size == 0) {
    FUZZ_CHECK(!out.ok() && out.error() == "图片文件为空");
    return 0;
  }
  FUZZ_CHECK(out.ok());  // minifying text has no way to fail
  FUZZ_CHECK(out->mimeType == "image/svg+xml");
  FUZZ_CHECK(out->bytes.size() <= file.bytes.size());

  // The engine reads the natural size of the same bytes through librsvg.
  const auto natural = svgNaturalSize(file.bytes);
  if (natural) {
    FUZZ_CHECK(natural->width > 0 && natural->height > 0);
  } else {
    FUZZ_CHECK(!natural.error().empty());
  }
  return 0;
}
