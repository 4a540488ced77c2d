#pragma once

#include <string>

namespace mqdz {

// The version stamped into this program file at build time (-DMQDZ_VERSION), "" when the build
// had none. Every role of the program (window, command line, engine) reads it from here, so a
// replaced program file changes them all at once. Any thread.
std::string versionStamp();

}  // namespace mqdz
