#pragma once

#include <string>
#include <string_view>

namespace mqdz {

// The system's text for an errno value, in the process's locale. Any thread.
std::string osErrorText(int error);

// "<operation> <path>: <system text>", as the update and service code report failures.
std::string osErrorText(std::string_view operation, std::string_view path, int error);

}  // namespace mqdz
