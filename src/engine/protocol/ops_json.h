#pragma once

#include <nlohmann/json.hpp>

#include "engine/ops/process_ops.h"

namespace mqdz {

// Reads ops in the views' shape, tolerant like the views: a sub-record that is missing, null or
// not an object is not requested; `enabled` counts only when it is true; sizes and regions are
// numbers or numeric text, read like JavaScript's Number; jpgQuality, gifColors, pngQuality and
// maxEdge like parseInt; keepMetadata counts only when it is true. Pure functions; any thread.
ProcessOps opsFromJson(const nlohmann::json& ops);
// The inverse on the wire: opsFromJson(opsToJson(ops)) gives `ops` back.
nlohmann::json opsToJson(const ProcessOps& ops);

}  // namespace mqdz
