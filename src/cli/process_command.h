#pragma once

#include "pool/engine_process.h"

namespace mqdz::cli {

// mqdz process IN -o OUT [--quality N] [--gif-colors N] [--ops JSON] [--initial-size WxH]:
// runs IN through the pipeline on one mqdz-engine process (the SVG lane for SVG inputs, as in
// the pool), writes the output bytes to OUT and prints one JSON line
// {filename, mimeType, width, height, size}, with "scaled": true when the compress step shrank
// the picture to ops' maxEdge. A failure prints the engine's text on stderr.
// The engine is started through `startEngine`. Returns the exit status: 0 done, 1 failed, 2 bad
// arguments. Runs on the main thread.
int runProcessCommand(int argc, char** argv, const EngineProcess::Starter& startEngine);

}  // namespace mqdz::cli
