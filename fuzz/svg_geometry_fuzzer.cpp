#include "fuzz_check.h"
#include "svg_geometry.h"

using namespace mqdz;

namespace {

// Small sides most of the time, any int now and then, so that both the scaling arithmetic and
// the overflow guards are reached.
int side(fuzz::Input& in) {
  const auto raw = in.take<std::int32_t>();
  return (raw & 1) ? raw : (raw >> 1) % 5000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Size source{side(in), side(in)};
  const Size target{side(in), side(in)};
  const Box region{side(in), side(in), target.width, target.height};
  const std::string_view text = in.rest();

  const auto out = rewriteSvgGeometry(text, source, target, region);
  if (!out) {
    FUZZ_CHECK(out.error() == "无效的 SVG 文件" || out.error() == "SVG 图片缺少有效尺寸");
    return 0;
  }
  const std::string width = "width=\"" + std::to_string(target.width) + "\"";
  const std::string height = "height=\"" + std::to_string(target.height) + "\"";
  FUZZ_CHECK(out->find(width) != std::string::npos);
  FUZZ_CHECK(out->find(height) != std::string::npos);

  // Setting the size it already has, over the whole picture, changes nothing.
  const auto again = rewriteSvgGeometry(*out, target, target, Box{0, 0, target.width, target.height});
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *out);
  return 0;
}
