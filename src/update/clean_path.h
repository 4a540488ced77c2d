#pragma once

#include <string>
#include <string_view>

namespace mqdz::update {

// The shortest equivalent path by lexical rules alone: repeated "/" collapsed, "." elements
// dropped, ".." elements resolved against the element before them (kept at the start of a
// relative path, dropped at the root), no trailing "/"; "" becomes ".". Pure, any thread.
std::string cleanPath(std::string_view path);

}  // namespace mqdz::update
