#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/translate.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"

namespace mqdz::cli {

inline constexpr const char* kProcessUsage =
    N_("用法: mqdz process IN -o OUT [--quality N] [--gif-colors N] [--ops JSON] "
       "[--initial-size WxH]\n");

// What `mqdz process` was asked to do.
struct ProcessArguments {
  std::string input;
  std::string output;
  // --ops read like the views' ops, else compression alone; --quality and --gif-colors are
  // written into its compress record.
  ProcessOps ops;
  Size initialSize;  // 0 x 0 when not given: unknown
};

// A whole number given to `option`, or the text telling that it is not one.
Expected<int> parseWhole(const std::string& option, std::string_view text);

// An option that takes a whole number between `low` and `high`, both included, or 0 for "off"
// when `zeroIsOff`.
struct WholeOption {
  std::string_view name;
  int low;
  int high;
  bool zeroIsOff = false;
};

inline constexpr WholeOption kQualityOption{"--quality", 1, 100};
inline constexpr WholeOption kGifColorsOption{"--gif-colors", 2, 256};
inline constexpr WholeOption kPngQualityOption{"--png-quality", 0, 100};
inline constexpr WholeOption kMinSavingOption{"--min-saving", 0, 99};
inline constexpr WholeOption kMaxEdgeOption{"--max-edge", kMaxEdgeLow, kMaxEdgeHigh, true};
inline constexpr WholeOption kWebpQualityOption{"--webp-quality", 0, 100};
inline constexpr WholeOption kAvifQualityOption{"--avif-quality", 0, 100};

// The value given to `option`, or the text telling that it is not a whole number or out of range.
Expected<int> parseOption(const WholeOption& option, std::string_view text);

// Reads the arguments after "process". Fails with a text for the user: a missing input or
// output, an unknown option, --quality or --gif-colors not whole or out of range, --ops that is not
// a JSON object, --initial-size that is not WxH.
Expected<ProcessArguments> parseProcessArguments(int argc, char** argv);

}  // namespace mqdz::cli
