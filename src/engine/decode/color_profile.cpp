/*
 * Converts 4-byte pixels to sRGB through an ICC profile, using lcms. prepareSrgbConversion does
 * the work needed once per profile: it leaves a lookup table for grey and a transform for the
 * other layouts. applySrgbConversion then picks the matching loop and can be called for band after
 * band. convertToSrgb chains the two for a whole buffer.
 */
#include "engine/decode/color_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/owned.h"

namespace mqdz {

namespace {

using Profile = Owned<void, cmsCloseProfile>;
using Transform = Owned<void, cmsDeleteTransform>;

// Rows of this many pixels go through a scratch buffer, so lcms never writes where it reads.
constexpr std::size_t kChunkPixels = 4096;

cmsColorSpaceSignature spaceOf(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::kGreyRgba:
      return cmsSigGrayData;
    case SampleLayout::kRgba:
      return cmsSigRgbData;
    // Both CMYK layouts share a colour space; they differ only in the sample format chosen in
    // makeTransformFor.
    default:
      return cmsSigCmykData;
  }
}

// Perceptual where the profile has it (photographic sources look best); matrix-shaper profiles
// have no perceptual table and fall back to relative colorimetric.
cmsUInt32Number intentFor(cmsHPROFILE profile) {
  return cmsIsIntentSupported(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
             ? INTENT_PERCEPTUAL
             : INTENT_RELATIVE_COLORIMETRIC;
}

Transform makeTransform(cmsHPROFILE source, cmsUInt32Number inFormat, cmsUInt32Number outFormat,
                        cmsUInt32Number flags) {
  // Needed only while the transform is being created; lcms lets the profile be closed afterwards.
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  return Transform(
      cmsCreateTransform(source, inFormat, srgb.get(), outFormat, intentFor(source), flags));
}

Transform makeTransformFor(cmsHPROFILE source, SampleLayout layout) {
  switch (layout) {
    case SampleLayout::kGreyRgba:
      // Three output bytes per level match the layout of the grey table.
      return makeTransform(source, TYPE_GRAY_8, TYPE_RGB_8, 0);
    case SampleLayout::kRgba:
      // Without the copy flag lcms leaves the output's alpha bytes unwritten, and convertRgba
      // would copy the scratch buffer's old contents over the picture's alpha.
      return makeTransform(source, TYPE_RGBA_8, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
    case SampleLayout::kCmyk:
      return makeTransform(source, TYPE_CMYK_8, TYPE_RGB_8, 0);
    case SampleLayout::kCmykInverted:
      // The reversed format reads 255 as no ink, so the samples need no inversion pass of their
      // own.
      return makeTransform(source, TYPE_CMYK_8_REV, TYPE_RGB_8, 0);
  }
  return nullptr;
}

// Grey has only 256 inputs: a lookup table is exact and keeps alpha untouched.
void convertGrey(const SrgbConversion& conversion, std::span<std::uint8_t> samples) {
  for (std::size_t at = 0; at + 4 <= samples.size(); at += 4) {
    // Level 200 takes bytes 600 to 602 of the table. Reading only the first sample is enough
    // because R, G and B are equal.
    std::copy_n(&conversion.grey[samples[at] * 3u], 3, &samples[at]);
  }
}

void convertRgba(cmsHTRANSFORM transform, std::span<std::uint8_t> samples) {
  std::vector<std::uint8_t> scratch(std::min(samples.size(), kChunkPixels * 4));
  // 10000 pixels go through as 4096, 4096 and 1808. An empty span gives an empty scratch buffer,
  // but then the loop body never runs.
  for (std::size_t at = 0; at < samples.size(); at += scratch.size()) {
    const std::size_t bytes = std::min(scratch.size(), samples.size() - at);
    cmsDoTransform(transform, &samples[at], scratch.data(),
                   static_cast<cmsUInt32Number>(bytes / 4));
    std::copy_n(scratch.data(), bytes, &samples[at]);
  }
}

void convertCmyk(cmsHTRANSFORM transform, std::span<std::uint8_t> samples) {
  // The output has three bytes per pixel against four in the input, hence the separate size.
  std::vector<std::uint8_t> rgb(std::min(samples.size() / 4, kChunkPixels) * 3);
  for (std::size_t at = 0; at < samples.size(); at += kChunkPixels * 4) {
    const std::size_t count = std::min(kChunkPixels, (samples.size() - at) / 4);
    cmsDoTransform(transform, &samples[at], rgb.data(), static_cast<cmsUInt32Number>(count));
    for (std::size_t i = 0; i < count; ++i) {
      std::copy_n(&rgb[i * 3], 3, &samples[at + i * 4]);
      // The RGB bytes replace C, M and Y; the K byte becomes an opaque alpha.
      samples[at + i * 4 + 3] = 255;
    }
  }
}

}  // namespace

std::optional<SrgbConversion> prepareSrgbConversion(ByteView profile, SampleLayout layout) {
  // lcms takes a 32-bit length, so a larger size would be cut short by the cast below.
  if (profile.empty() || profile.size() > UINT32_MAX) return std::nullopt;
  const Profile source(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  // The transform's input format is fixed by the layout, so a profile for another colour space,
  // such as an RGB one on CMYK samples, is turned away here.
  if (!source || cmsGetColorSpace(source.get()) != spaceOf(layout)) return std::nullopt;
  Transform transform = makeTransformFor(source.get(), layout);
  if (!transform) return std::nullopt;
  SrgbConversion conversion;
  conversion.layout = layout;
  if (layout == SampleLayout::kGreyRgba) {
    // Running each of the 256 levels through lcms once fills the table; the transform is then
    // freed on return.
    std::array<std::uint8_t, 256> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(i);
    cmsDoTransform(transform.get(), levels.data(), conversion.grey.data(), 256);
  } else {
    // Ownership moves to a shared_ptr with the lcms deleter, so copies of the conversion share one
    // transform and the last one frees it.
    conversion.transform = std::shared_ptr<void>(transform.release(), cmsDeleteTransform);
  }
  return conversion;
}

void applySrgbConversion(const SrgbConversion& conversion, std::span<std::uint8_t> samples) {
  // Cuts off a trailing partial pixel: of 10 bytes, 8 are converted and 2 stay as they are.
  // convertRgba depends on this, since it copies back by bytes but converts by whole pixels.
  samples = samples.first(samples.size() / 4 * 4);
  switch (conversion.layout) {
    case SampleLayout::kGreyRgba:
      convertGrey(conversion, samples);
      break;
    case SampleLayout::kRgba:
      convertRgba(conversion.transform.get(), samples);
      break;
    case SampleLayout::kCmyk:
    case SampleLayout::kCmykInverted:
      convertCmyk(conversion.transform.get(), samples);
      break;
  }
}

bool convertToSrgb(ByteView profile, SampleLayout layout, std::span<std::uint8_t> samples) {
  // A partial pixel is refused here, whereas applySrgbConversion would skip it and still convert
  // the rest.
  if (samples.size() % 4 != 0) return false;
  const std::optional<SrgbConversion> conversion = prepareSrgbConversion(profile, layout);
  if (!conversion) return false;
  applySrgbConversion(*conversion, samples);
  return true;
}

}  // namespace mqdz
