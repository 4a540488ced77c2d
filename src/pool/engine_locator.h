#pragma once

#include <filesystem>

#include "base/expected.h"

namespace mqdz {

// Where mqdz-engine is: $MQDZ_ENGINE when set (tests point it at a build tree), else `explicitPath`
// when given, else beside the running executable, else ../libexec/mqdz/ relative to it. PATH is
// never searched. Fails with "找不到 mqdz-engine" and the places tried. Any thread.
Expected<std::filesystem::path> locateEngine(const std::filesystem::path& explicitPath);

}  // namespace mqdz
