#include "update/start_program.h"

#include <signal.h>
#include <spawn.h>

#include "clientlib/os_files.h"

extern char** environ;

namespace mqdz::update {

namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Status startProgram(const std::string& path, const std::string& workingDir) {
  SpawnSetup setup;
  int error = posix_spawn_file_actions_addchdir_np(&setup.actions, workingDir.c_str());
  // The host's own descriptors (engine pipes, sockets) are none of the new program's business.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // A worker thread's blocked signals or ignored SIGPIPE must not carry over.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  if (error == 0) {
    error =
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error != 0) return fail(client::osErrorText("exec", path, error));

  pid_t pid = 0;
  std::string argument0 = path;
  char* arguments[] = {argument0.data(), nullptr};
  error = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, arguments, environ);
  if (error != 0) return fail(client::osErrorText("exec", path, error));
  return okStatus();
}

}  // namespace mqdz::update
