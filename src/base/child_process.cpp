#include "base/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace mqdz {
namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  std::vector<int> copies;  // close-on-exec copies of the handed descriptors, closed here after
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    for (int fd : copies) close(fd);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

int prepare(const ChildOptions& options, SpawnSetup& setup) {
  int highest = STDERR_FILENO;
  for (const ChildDescriptor& d : options.descriptors) highest = std::max(highest, d.child);
  // Each handed descriptor is first copied above every target number, so that placing one never
  // overwrites another still to be placed, and dup2 onto a different number clears close-on-exec.
  for (const ChildDescriptor& d : options.descriptors) {
    if (d.parent < 0) continue;
    const int copy = fcntl(d.parent, F_DUPFD_CLOEXEC, highest + 1);
    if (copy < 0) return errno;
    setup.copies.push_back(copy);
  }
  std::size_t next = 0;
  for (const ChildDescriptor& d : options.descriptors) {
    const int error =
        d.parent < 0
            ? posix_spawn_file_actions_addopen(&setup.actions, d.child, "/dev/null", O_RDWR, 0)
            : posix_spawn_file_actions_adddup2(&setup.actions, setup.copies[next++], d.child);
    if (error != 0) return error;
  }
  for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const bool handed = std::ranges::any_of(
        options.descriptors, [&](const ChildDescriptor& d) { return d.child == standard; });
    if (handed) continue;
    const int error =
        posix_spawn_file_actions_addopen(&setup.actions, standard, "/dev/null", O_RDWR, 0);
    if (error != 0) return error;
  }
  if (int error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1)) {
    return error;
  }
  if (!options.workingDir.empty()) {
    const int error =
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDir.c_str());
    if (error != 0) return error;
  }
  // A worker thread's blocked signals or this process's ignored SIGPIPE must not carry over.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (int error = posix_spawnattr_setsigmask(&setup.attributes, &none)) return error;
  if (int error = posix_spawnattr_setsigdefault(&setup.attributes, &all)) return error;
  return posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

Expected<pid_t> startChild(const ChildOptions& options) {
  SpawnSetup setup;
  int error = prepare(options, setup);
  pid_t pid = 0;
  if (error == 0) {
    std::vector<std::string> argvText = options.argv;
    std::vector<std::string> environmentText = options.environment;
    const std::vector<char*> argv = pointers(argvText);
    const std::vector<char*> environment = pointers(environmentText);
    error = posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes,
                        argv.data(), environment.data());
  }
  if (error != 0) return fail(std::strerror(error));
  return pid;
}

}  // namespace mqdz
