#pragma once

#include <string_view>

#include "pool/engine_process.h"

namespace mqdz::cli {

// "-h" or "--help": the usage on stdout and exit status 0, for the program and each command.
bool isHelp(std::string_view argument);

// Whether `argument`, the program's first argument, names a command of the command-line role
// ("process", "compress", "--version", "-h", "--help") rather than a file to open in the window.
bool isCommand(std::string_view argument);

// Whether the command `argument` runs images through engines ("process", "compress"): the
// program then makes its engine launcher first.
bool usesEngines(std::string_view argument);

// The command-line role: argv[1] is the command, the rest its arguments; engines are started
// through `startEngine`. Returns the exit status (2 with the usage for a missing or unknown
// command). Main thread.
int runCli(int argc, char** argv, const EngineProcess::Starter& startEngine);

}  // namespace mqdz::cli
