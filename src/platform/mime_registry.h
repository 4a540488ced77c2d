#pragma once

#include <string>

namespace mqdz::platform {

// The MIME type the operating system registers for a file name's extension, "" when it
// registers none. Looks at the name only, never at the file. Any thread.
std::string registeredMimeType(const std::string& fileName);

}  // namespace mqdz::platform
