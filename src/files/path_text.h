#pragma once

#include <string>
#include <string_view>

namespace mqdz::files {

// Pure text helpers for paths and names; any thread.

// The last element of a path: trailing slashes ignored, then what follows the last slash.
// "" stays "", "/" stays "/".
std::string lastElement(std::string_view path);

// The folder part of a path: everything before the last slash ("." when there is none, "/" for
// a file at the root).
std::string parentFolder(std::string_view path);

// folder + "/" + name, without doubling a slash that ends folder.
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace mqdz::files
