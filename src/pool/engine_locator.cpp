#include "pool/engine_locator.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/translate.h"
#include "platform/platform.h"

namespace mqdz {

Expected<std::filesystem::path> locateEngine(const std::filesystem::path& explicitPath) {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  if (const char* env = std::getenv("MQDZ_ENGINE"); env && *env) {
    candidates.emplace_back(env);
  } else if (!explicitPath.empty()) {
    candidates.push_back(explicitPath);
  } else {
    // The running program file itself, even when an update has renamed or replaced it since:
    // engines are always the same build as the program that starts them.
    candidates.emplace_back(platform::runningProgramFile());
  }
  std::string tried;
  for (const fs::path& candidate : candidates) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return fail(_("找不到 mqdz-engine: ") + tried);
}

}  // namespace mqdz
