#pragma once

namespace mqdz::cli {

// mqdz compress PATH... [-o DIR] [--quality N]: every image among the files and folders
// through the engine pool, the results (or the source where the result is not smaller) written
// into DIR under free names, one JSON line per file and a summary line on stdout.
int runCompressCommand(int argc, char** argv);

}  // namespace mqdz::cli
