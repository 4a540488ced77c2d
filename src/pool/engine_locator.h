#pragma once

#include <filesystem>

#include "base/expected.h"

namespace mqdz {

// The program to start as an engine: $MQDZ_ENGINE when set (tests point it at a build tree), else
// `explicitPath` when given, else the running program file itself (platform::runningProgramFile),
// which carries the engine role. PATH is never searched. Fails with "找不到 mqdz-engine" and the
// places tried. Any thread.
Expected<std::filesystem::path> locateEngine(const std::filesystem::path& explicitPath);

}  // namespace mqdz
