/*
 * Filters environment entries by name, keeping those that start with MQDZ_ or match a fixed table,
 * in their original order.
 */
#include "pool/engine_environment.h"

#include <string_view>

namespace mqdz {

std::vector<std::string> engineEnvironment(const std::vector<std::string>& environment) {
  constexpr std::string_view kNames[] = {"TMPDIR",       "FONTCONFIG_FILE", "FONTCONFIG_PATH",
                                         "ASAN_OPTIONS", "UBSAN_OPTIONS",   "LSAN_OPTIONS",
                                         "TSAN_OPTIONS", "MSAN_OPTIONS"};
  std::vector<std::string> kept;
  for (const std::string& entry : environment) {
    // Without '=' find returns npos, so the name spans the whole entry and the size test drops it.
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (name.size() == entry.size()) continue;  // no '='
    bool wanted = name.starts_with("MQDZ_");
    for (std::string_view known : kNames) wanted = wanted || name == known;
    if (wanted) kept.push_back(entry);
  }
  return kept;
}

}  // namespace mqdz
