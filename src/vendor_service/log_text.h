#pragma once

#include <string>
#include <string_view>

namespace mqdz::service {

// text with every control byte (below 0x20, and 0x7f) and the backslash written as "\xNN", so
// that a client's text cannot start a line of its own in the log. Pure.
std::string escapeForLog(std::string_view text);

}  // namespace mqdz::service
