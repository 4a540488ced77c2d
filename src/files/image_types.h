#pragma once

#include <string>
#include <string_view>

namespace mqdz::files {

// True when the name's lower-cased extension is ".png", ".jpg", ".jpeg", ".gif" or ".svg".
// Any thread.
bool hasImageExtension(std::string_view name);

// The MIME type for a file name: `registered` (what the system registers for it, "" when
// nothing) wins; else the built-in table by lower-cased extension; else
// "application/octet-stream". Any thread.
std::string chooseMimeType(std::string_view name, std::string_view registered);

}  // namespace mqdz::files
