#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>

#include "base/child_process.h"
#include "base/expected.h"
#include "pool/engine_process.h"

namespace mqdz {

// A helper process forked from the program before it loads anything of its own, which starts
// engines by forking itself instead of executing the program file anew. An executed engine
// relocates every library the program file links (WebKit, GTK and what they pull in: ~15 MB per
// engine) into private pages; a forked one shares the pages the program relocated once.
//
// Each child is made a child of the program, not of the helper (clone with CLONE_PARENT), so the
// caller waits for it, kills it and reads its exit status as with startChild. The child starts
// from the helper's state, which is the program's at the moment the helper was forked, with only
// what ChildOptions gives: argv, exactly its environment, its descriptors (every other one
// closed), its working folder, its own session when asked, an empty signal mask and every signal at
// its default action. Its command line as `ps` shows it becomes argv joined by spaces. The cost:
// every engine shares the program's address layout instead of getting its own.
//
// The helper ends when the returned object is destroyed or the program ends.
class EngineLauncher {
 public:
  using Role = int (*)(int argc, char** argv);

  // Forks the helper, which will run `role` in each child and end the child with its return value
  // as exit status. `argc`/`argv` are main's: the memory the child rewrites for its command
  // line. Call it first thing in main, on the main thread: a fork copies only the calling thread,
  // so the helper must be made before the program starts any. (JavaScriptCore starts its heap
  // scavenger while it loads; the engine role never touches that heap.)
  static Expected<std::unique_ptr<EngineLauncher>> start(Role role, int argc, char** argv);

  // Stops the helper (it sees its request channel close) and reaps it.
  ~EngineLauncher();
  EngineLauncher(const EngineLauncher&) = delete;
  EngineLauncher& operator=(const EngineLauncher&) = delete;

  // Starts a child as described above; `options.program` is not executed, the child runs the
  // role. Returns its pid, a child of this process (the caller reaps it), or fails with the
  // system's text. Any thread; requests are served one at a time.
  Expected<pid_t> startChild(const ChildOptions& options);

 private:
  EngineLauncher(pid_t pid, int channel) : pid_(pid), channel_(channel) {}

  const pid_t pid_;
  std::mutex mutex_;  // one request and its answer at a time on channel_
  const int channel_;
};

// How the pool starts its engines in the window and the command line: forked by `launcher`;
// executed anew when there is no launcher (it could not be made), when it has gone, or when
// MQDZ_ENGINE names another engine program. The starter shares `launcher`; any thread.
EngineProcess::Starter engineStarter(std::shared_ptr<EngineLauncher> launcher);

}  // namespace mqdz
