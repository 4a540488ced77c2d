#pragma once

#include <spdlog/common.h>

namespace mqdz {

// Error lines only, unless the environment asks for more with MQDZ_LOG=info.
spdlog::level::level_enum logLevelFor(const char* mqdzLog);

// Makes the program's logger the default one: lines go to stderr, which a desktop session
// hands to its journal. Main thread, before anything else runs.
void setupLog(const char* mqdzLog);

}  // namespace mqdz
