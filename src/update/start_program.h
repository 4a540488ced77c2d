#pragma once

#include <string>

#include "base/expected.h"

namespace mqdz::update {

// Starts path as a new process with no arguments, workingDir as its working directory, this
// process's environment, default signal handling and only the standard streams inherited; it
// is not waited for and outlives this process. No shell is involved. Fails with
// "exec <path>: <system message>". Any thread.
Status startProgram(const std::string& path, const std::string& workingDir);

}  // namespace mqdz::update
