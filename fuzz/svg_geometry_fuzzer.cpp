#include <cctype>
#include <optional>
#include <utility>

#include "engine/svg/svg_geometry.h"
#include "fuzz_check.h"

using namespace mqdz;

namespace {

// Small sides most of the time, any int now and then, so that both the scaling arithmetic and
// the overflow guards are reached.
int side(fuzz::Input& in) {
  const auto raw = in.take<std::int32_t>();
  return (raw & 1) ? raw : (raw >> 1) % 5000;
}

// The first "<svg" (any case, not followed by a word character) up to the next ">".
std::optional<std::pair<std::size_t, std::size_t>> rootTag(std::string_view text) {
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (text.size() - i < 4) break;
    bool svg = true;
    for (std::size_t k = 1; k < 4; ++k) svg = svg && (text[i + k] | 0x20) == "<svg"[k];
    if (!svg) continue;
    const unsigned char next = i + 4 < text.size() ? static_cast<unsigned char>(text[i + 4]) : 0;
    if (std::isalnum(next) || next == '_') continue;
    const std::size_t close = text.find('>', i + 4);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{i, close + 1};
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Size source{side(in), side(in)};
  const Size target{side(in), side(in)};
  const Box region{side(in), side(in), target.width, target.height};
  const std::string_view text = in.rest();

  const auto out = rewriteSvgGeometry(text, source, target, region);
  const auto root = rootTag(text);
  if (!out) {
    FUZZ_CHECK(out.error() == "无效的 SVG 文件" || out.error() == "SVG 图片缺少有效尺寸");
    if (out.error() == "无效的 SVG 文件") FUZZ_CHECK(!root);
    return 0;
  }
  // Only the root start tag changes: what comes before and after it is kept byte for byte.
  // (Attribute matching inside the tag is textual, so a malformed tag may come out malformed.)
  FUZZ_CHECK(root.has_value());
  const std::string_view before = text.substr(0, root->first);
  const std::string_view after = text.substr(root->second);
  FUZZ_CHECK(out->size() >= before.size() + after.size());
  FUZZ_CHECK(std::string_view(*out).substr(0, before.size()) == before);
  FUZZ_CHECK(std::string_view(*out).substr(out->size() - after.size()) == after);
  return 0;
}
