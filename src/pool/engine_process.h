#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/child_process.h"
#include "base/expected.h"
#include "pool/pending_tasks.h"

namespace mqdz {

// One mqdz-engine child process and the host's side of its pipes. Requests are numbered from 1
// in the order they are sent; a reader thread pairs each reply with its waiting caller by task id.
// When the engine dies (exits, is killed, closes its output or sends a frame that cannot be
// read), every waiting caller gets the reason, e.g. "引擎进程退出 (信号 9)" followed by the
// last line the engine wrote on stderr, and later requests get the same reason at once.
//
// Threads: any thread may call send, alive, pid and waiting at the same time. Replies and the
// death reason are delivered on this object's reader thread (a death known at send time on the
// sending thread). Handlers must not block for long and must not destroy this object.
class EngineProcess {
 public:
  // How a child is started: startChild executes the program file; an EngineLauncher forks one.
  // Either way the pid is this process's child. Called on the thread that calls start.
  using Starter = std::function<Expected<pid_t>(const ChildOptions&)>;

  // Starts `program` with `args` (no shell) through `starter`, stdin, stdout and stderr on pipes,
  // no other descriptor inherited, and starts the reader threads. Fails with
  // "无法启动 mqdz-engine (...)". Runs on the calling thread; the caller owns the returned object.
  static Expected<std::unique_ptr<EngineProcess>> start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::string label,
                                                        const Starter& starter = startChild);

  // Closes the engine's stdin so it can end cleanly, kills it when it has not ended within a
  // short grace period, reaps it and joins the reader threads. Callers still waiting get the
  // death reason. Must not run on this object's reader thread.
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Sets header["taskId"] to the next id, registers `done` and writes the frame; blocks while
  // other threads write to this engine. `done` runs exactly once. The payload is only read
  // during the call.
  void send(nlohmann::json header, ByteView payload, ReplyHandler done);

  // False from the moment the engine's output ended; never true again.
  bool alive() const;
  pid_t pid() const { return pid_; }
  // Requests sent and not answered yet.
  std::size_t waiting() const;

 private:
  EngineProcess(pid_t pid, int in, int out, int err, std::string label);
  void readReplies();
  void readDiagnostics();
  int waitForExit();
  void killUnlessReaped();

  const pid_t pid_;
  const std::string label_;
  const int out_;
  const int err_;

  std::mutex writeMutex_;  // guards in_ and keeps frames whole
  int in_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable finishedChanged_;
  PendingTasks pending_;
  std::int64_t nextTaskId_ = 1;
  bool outputEnded_ = false;
  bool finished_ = false;
  bool reaped_ = false;
  std::string deathReason_;
  std::string lastDiagnostic_;

  std::thread diagnosticsReader_;
  std::thread replyReader_;
};

}  // namespace mqdz
