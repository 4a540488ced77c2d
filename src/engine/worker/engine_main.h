#pragma once

namespace mqdz {

// The engine role of the program: reads request frames on stdin, answers each with one reply
// frame on stdout, one task at a time; stderr carries diagnostics only. `argv` holds the
// engine's own options after argv[0] ("--engine N", "--svg-lane"). Returns the exit status.
// Runs on the process's main thread and owns the process: nothing of the window is set up.
int runEngine(int argc, char** argv);

}  // namespace mqdz
