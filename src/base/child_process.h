#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/expected.h"

namespace mqdz {

// A descriptor of this process handed to the child under the number `child`; `parent` -1 opens
// /dev/null there instead (read and write).
struct ChildDescriptor {
  int parent = -1;
  int child = 0;
};

// Everything a child program gets; nothing else is inherited. No shell is involved.
struct ChildOptions {
  std::string program;                            // the file executed; no search along PATH
  std::vector<std::string> argv;                  // argv[0] included
  std::vector<std::string> environment = {};      // exactly these "NAME=value" entries
  std::vector<ChildDescriptor> descriptors = {};  // every other descriptor is closed in the child,
                                                  // except that stdin, stdout and stderr when not
                                                  // listed are /dev/null
  std::string workingDir = {};                    // empty: this process's
};

// This process's environment as "NAME=value" entries, for a child that needs all of it.
std::vector<std::string> currentEnvironment();

// Starts the child with an empty signal mask and every signal at its default action, whatever
// the calling thread blocks or this process ignores. Returns its pid (the caller waits for it) or
// fails with the system's text for the error (strerror). Any thread; the caller's descriptors
// are left as they were.
Expected<pid_t> startChild(const ChildOptions& options);

}  // namespace mqdz
