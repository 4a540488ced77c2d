#pragma once

// Whether this copy of the program may replace its own executable.

#include <string>

namespace mqdz::update {

// False when a package manager owns programPath (a dpkg file list in dpkgInfoDir names it,
// "mqdz.list" or "mqdz:<arch>.list"), or when this user cannot write to its folder. A packaged
// install is updated by its package manager; replacing its file would leave dpkg's records
// wrong, and a forced offer that can never install would lock the user out. Reads the file
// system; any thread.
bool programReplaceable(const std::string& programPath,
                        const std::string& dpkgInfoDir = "/var/lib/dpkg/info");

}  // namespace mqdz::update
