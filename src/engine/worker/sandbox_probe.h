#pragma once

#include <nlohmann/json.hpp>

namespace mqdz {

class GifOptimiser;

// Only in the test build of the engine (mqdz-engine-probe): tries every act the sandbox must
// refuse, plus a few it must allow, and answers {"type":"ok","taskId":…,"result":{act: outcome}}
// where an outcome is "ok" or the system's error text. Paths and the victim's pid come from the
// request: "outsideFile" (created for writing), "readFile" (read, its times and attributes
// changed), "outsideFolder" (its mode changed), "homeFolder" (listed), "terminal" (a terminal
// opened to type into), "victim" (a process killed). `gif` may be null (the SVG lane). Runs on
// the engine's thread.
nlohmann::json probeSandbox(const nlohmann::json& request, GifOptimiser* gif);

}  // namespace mqdz
