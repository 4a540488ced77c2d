#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/expected.h"
#include "base/translate.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"
#include "pool/engine_process.h"

namespace mqdz {

inline constexpr const char* kEngineCrashed = N_("压缩引擎崩溃：");

// One request to one engine, answered as its outcome. The calling thread blocks until the
// engine's reader thread hands over the reply; an engine that dies first fails the request with
// "压缩引擎崩溃：" and the reason. The engine is borrowed for the call; `file` is only read, or,
// when handed over, freed as soon as it is written to the engine.

// "init": ok, or the engine's failure text.
Status initEngineOn(EngineProcess& engine);
// "process": the pipeline's result, or its failure text ("处理失败" when it has none). A request
// too large for one frame is refused before it is sent (frameRefusal).
Expected<ProcessResult> processOn(EngineProcess& engine, const ImageFile& file,
                                  const ProcessOps& ops, Size initialSize);
Expected<ProcessResult> processOn(EngineProcess& engine, ImageFile&& file, const ProcessOps& ops,
                                  Size initialSize);
// "thumbnail": the list's thumbnail (a PNG in `blob`) and the shown size in width and height.
Expected<ProcessResult> thumbnailOn(EngineProcess& engine, ImageFile&& file, int edge);

// Why a request with a header and a payload of these lengths cannot go to an engine in one frame,
// naming what is too large; nothing when it fits. Pure function.
std::optional<std::string> frameRefusal(std::size_t headerLength, std::uint64_t payloadLength);

}  // namespace mqdz
