#pragma once

#include <string>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz::files {

// The whole content of a regular file, following links. Anything else (a folder, a pipe, a
// device) fails rather than block or read without end; so does a path holding a NUL. The
// failure is the system's text. Any thread.
Expected<Bytes> readRegularFile(const std::string& path);

}  // namespace mqdz::files
