#pragma once

#include <cstdint>

namespace mqdz::cli {

// A result replaces its source only when it saves more than `minSavingPercent` (0..99) of the
// source's size; otherwise the source itself is the result. At 0 any smaller result replaces it.
// The views apply the same rule to the batch's rows.
inline bool keepsSource(std::uint64_t sourceBytes, std::uint64_t resultBytes,
                        unsigned minSavingPercent = 0) {
  if (resultBytes >= sourceBytes) return true;
  // Whole numbers only: a saving of exactly the percentage still keeps the source. Sizes stay far
  // below 2^57, so neither product overflows.
  return (sourceBytes - resultBytes) * 100 <= std::uint64_t{minSavingPercent} * sourceBytes;
}

}  // namespace mqdz::cli
