#pragma once

// Operating-system services used by the host and the shell. Each platform has its own backend
// in a folder of its own (linux/ now); nothing else in the program reaches the OS for these.

#include <string>

#include "base/expected.h"

namespace mqdz::platform {

// Absolute path of the running executable. Any thread.
Expected<std::string> executablePath();

// A path that starts the very file this process runs, even after it was renamed, replaced or
// deleted (on Linux "/proc/self/exe"): how the program starts itself in another role. Any thread.
std::string runningProgramFile();

// Hands an address to the user's default web browser and returns without waiting for it.
// The caller has already checked that it is an http(s) address. Main thread.
Status openInBrowser(const std::string& url);

}  // namespace mqdz::platform
