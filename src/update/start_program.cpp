#include "update/start_program.h"

#include <unistd.h>

#include "base/child_process.h"

namespace mqdz::update {

Status startProgram(const std::string& path, const std::string& workingDir) {
  // The new program is a full desktop program: it gets this one's environment and standard
  // streams, nothing of its other descriptors, signal mask or ignored signals.
  const Expected<pid_t> started = startChild({.program = path,
                                              .argv = {path},
                                              .environment = currentEnvironment(),
                                              .descriptors = {{STDIN_FILENO, STDIN_FILENO},
                                                              {STDOUT_FILENO, STDOUT_FILENO},
                                                              {STDERR_FILENO, STDERR_FILENO}},
                                              .workingDir = workingDir});
  if (!started) return fail("exec " + path + ": " + started.error());
  return okStatus();
}

}  // namespace mqdz::update
