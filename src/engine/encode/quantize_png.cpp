/*
 * Reduces RGBA pixels to at most 256 colours with libimagequant, then passes one index per pixel
 * and the matching palette to encodeIndexedPng. Order matters: limits are set before quantising
 * and dithering before remapping. A library failure and a result that is too large both give
 * nullopt, so the caller cannot tell them apart.
 */
#include "engine/encode/quantize_png.h"

#include <libimagequant.h>

#include <memory>

#include "base/owned.h"
#include "engine/encode/indexed_png.h"

namespace mqdz {
namespace {

using LiqAttr = Owned<liq_attr, liq_attr_destroy>;
using LiqImage = Owned<liq_image, liq_image_destroy>;
using LiqResult = Owned<liq_result, liq_result_destroy>;

}  // namespace

std::optional<Bytes> quantizePng(const Pixels& pixels, int maxQuality, std::size_t limit) {
  LiqAttr attr(liq_attr_create());
  // With a minimum quality of 0, quantising is not refused because the colours match poorly.
  if (!attr || liq_set_speed(attr.get(), 3) != LIQ_OK ||
      liq_set_quality(attr.get(), 0, maxQuality) != LIQ_OK ||
      liq_set_max_colors(attr.get(), 256) != LIQ_OK) {
    return std::nullopt;
  }
  // liq_image borrows the pixel rows; `pixels` outlives it.
  LiqImage image(
      liq_image_create_rgba(attr.get(), pixels.rgba.data(), pixels.width, pixels.height, 0));
  if (!image) return std::nullopt;
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) return std::nullopt;
  // Takes ownership at once, so the later early returns release the result.
  LiqResult result(raw);
  if (liq_set_dithering_level(result.get(), 1.0f) != LIQ_OK) return std::nullopt;

  Bytes indices(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
      LIQ_OK) {
    return std::nullopt;
  }
  // The palette is final only after remapping.
  const liq_palette* liqPalette = liq_get_palette(result.get());
  if (!liqPalette) return std::nullopt;
  std::vector<PaletteEntry> palette;
  // Entries keep their order, since the indices refer to positions in this list.
  for (unsigned i = 0; i < liqPalette->count; ++i) {
    const liq_color c = liqPalette->entries[i];
    palette.push_back({c.r, c.g, c.b, c.a});
  }

  auto encoded = encodeIndexedPng(indices, palette, pixels.width, pixels.height);
  // With a limit of 1000, a 999-byte file is returned and a 1000-byte one is dropped.
  if (!encoded || encoded->size() >= limit) return std::nullopt;
  return std::move(encoded).value();
}

}  // namespace mqdz
