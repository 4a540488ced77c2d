#pragma once

#include <string>

namespace mqdz::files {

// The system's text for an errno value, in the process's locale. Any thread.
std::string osErrorText(int error);

}  // namespace mqdz::files
