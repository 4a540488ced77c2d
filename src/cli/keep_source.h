#pragma once

#include <cstdint>

namespace mqdz::cli {

// A result replaces its source only when it is smaller; otherwise the source itself is the
// result. The views apply the same rule to the batch's rows.
inline bool keepsSource(std::uint64_t sourceBytes, std::uint64_t resultBytes) {
  return resultBytes >= sourceBytes;
}

}  // namespace mqdz::cli
