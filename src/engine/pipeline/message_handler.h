#pragma once

#include "base/translate.h"
#include "engine/pipeline/engine_codecs.h"
#include "engine/protocol/frame.h"

namespace mqdz {

inline constexpr const char* kUnknownMessageType = N_("未知的 Worker 消息类型: ");

// Answers one request frame with exactly one reply frame: "init" prepares the codecs, "thumbnail"
// makes the list's thumbnail of an image, "process"
// runs the pipeline, anything else fails. Every failure, a malformed header included, becomes an
// "error" reply carrying the request's taskId as sent (null when none can be read).
// Runs on the engine's one thread, which owns `codecs`.
Frame handleMessage(Frame request, EngineCodecs& codecs);

}  // namespace mqdz
