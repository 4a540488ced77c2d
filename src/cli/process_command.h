#pragma once

namespace mqdz::cli {

// mqdz-cli process IN -o OUT [--quality N] [--gif-colors N]
int runProcessCommand(int argc, char** argv);

}  // namespace mqdz::cli
