#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "engine/geometry/geometry.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"
#include "engine/pipeline/engine_codecs.h"

namespace mqdz {

// Crop, then resize, then compress, each step on the previous step's output. Works on its own
// copy of `file`; `initialSize` is the reported size when no step changes the size (a compress
// step that scales reports the size it scaled to).
// Runs on the engine's thread, which owns `codecs`.
Expected<ProcessResult> runPipeline(ImageFile file, const ProcessOps& ops, Size initialSize,
                                    EngineCodecs& codecs);

enum class Operation { Crop, Resize };

// The method fields of the step plus the quality (1..100) of any JPEG it writes.
struct OperationArgs {
  CropRegion crop;
  ResizeArgs resize;
  int jpgQuality = 70;
};

// What one crop or resize step produced: the bytes with their type, the new name and size.
struct StepResult {
  Encoded output;
  std::string filename;
  int width = 0;
  int height = 0;
};

// One crop or resize, routed by the extension of file.name: GIFs through the optimiser, SVGs by
// rewriting the root tag, everything else decoded, drawn and re-encoded (PNG for "png", else JPEG).
// Runs on the engine's thread, which owns `codecs`.
Expected<StepResult> applyOperation(const ImageFile& file, Operation operation,
                                    const OperationArgs& args, EngineCodecs& codecs);

// "a.b.JPG" with a 300 x 200 box gives "a.b_300x200.jpg": the last extension comes off, the size
// goes on, the extension comes back in lower case.
std::string buildOutputName(std::string_view name, const Box& box);

}  // namespace mqdz
