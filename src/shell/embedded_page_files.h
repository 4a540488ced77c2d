#pragma once

#include "shell/shell.h"

namespace mqdz::shell {

// The views' built files, embedded into the program. Not owned; they live as long as the
// program. Any thread.
PageFiles* embeddedPageFiles();

}  // namespace mqdz::shell
