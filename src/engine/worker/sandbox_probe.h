#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace mqdz {

// Only in the test build of the engine (mqdz-engine-probe): tries every act the sandbox must
// refuse, plus two it must allow, and answers {"type":"ok","taskId":…,"result":{act: outcome}}
// where an outcome is "ok" or the system's error text. Paths come from the request:
// "outsideFile" (created for writing), "readFile" (opened for reading), "homeFolder" (listed),
// "childFile" (a child shell writes it). Runs on the engine's thread.
nlohmann::json probeSandbox(const nlohmann::json& request, const std::filesystem::path& scratch);

}  // namespace mqdz
