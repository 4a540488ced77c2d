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
  // The child leads a session of its own, so it has no controlling terminal: it can neither open
  // /dev/tty nor be stopped or signalled through the terminal the caller was started from.
  bool newSession = false;
  // When not -1, this open file (opened before a sandbox refused other executions) is executed
  // instead of `program`, and stays open in the child under the same number, which must lie above
  // every number in `descriptors`.
  int programDescriptor = -1;
  // When not zero, the child's CPU time is limited to this many seconds: it gets SIGXCPU after
  // them (and SIGKILL a second later should it survive that), and dumps no core.
  unsigned cpuSeconds = 0;
  // The child is killed when the thread that started it ends.
  bool dieWithParent = false;
};

// This process's environment as "NAME=value" entries, for a child that needs all of it.
std::vector<std::string> currentEnvironment();

// Starts the child with an empty signal mask and every signal at its default action, whatever
// the calling thread blocks or this process ignores. Returns its pid (the caller waits for it) or
// fails with the system's text for the error (strerror). Any thread; the caller's descriptors
// are left as they were. Between fork and exec the child makes system calls only.
Expected<pid_t> startChild(const ChildOptions& options);

}  // namespace mqdz
