#include "pool/engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "base/child_process.h"
#include "base/translate.h"
#include "engine/protocol/frame.h"
#include "engine/protocol/protocol.h"
#include "pool/engine_environment.h"

namespace mqdz {
namespace {

using namespace std::chrono_literals;

// An engine whose output ended gets this long to exit by itself before it is killed.
constexpr auto kExitGrace = 2s;

// A write to an engine that died raises SIGPIPE, whose default action would end the host. It is
// blocked on the writing thread for the write, and a SIGPIPE the write raised is consumed, so the
// write fails with EPIPE and the host's own signal setup stays untouched.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!alreadyPending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool alreadyPending_ = false;
};

std::string describeExit(int status) {
  if (WIFSIGNALED(status))
    return fillIn(_("引擎进程退出 (信号 %1)"), {std::to_string(WTERMSIG(status))});
  return fillIn(_("引擎进程退出 (状态 %1)"), {std::to_string(WEXITSTATUS(status))});
}

struct Pipe {
  int read = -1;
  int write = -1;
};

void closeAll(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace

Expected<std::unique_ptr<EngineProcess>> EngineProcess::start(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args,
                                                              std::string label,
                                                              const Starter& starter) {
  const auto cannotStart = [&](int error) {
    return fail(
        fillIn(_("无法启动 mqdz-engine (%1): %2"), {program.string(), std::strerror(error)}));
  };
  // Close-on-exec everywhere, so that no other engine inherits these ends and every engine
  // sees the end of its own input when the host closes it.
  Pipe in, out, err;
  for (Pipe* p : {&in, &out, &err}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      const int error = errno;
      closeAll({in.read, in.write, out.read, out.write, err.read, err.write});
      return cannotStart(error);
    }
    *p = Pipe{fds[0], fds[1]};
  }

  // The name selects the program's engine role.
  std::vector<std::string> argv{"mqdz-engine"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The engine reads its settings (log level, memory limit, test hooks) from the environment;
  // it gets those and nothing else of the host's.
  const Expected<pid_t> started = starter({.program = program.string(),
                                           .argv = std::move(argv),
                                           .environment = engineEnvironment(currentEnvironment()),
                                           .descriptors = {{in.read, STDIN_FILENO},
                                                           {out.write, STDOUT_FILENO},
                                                           {err.write, STDERR_FILENO}},
                                           .workingDir = {},
                                           .newSession = true});
  closeAll({in.read, out.write, err.write});
  if (!started) {
    closeAll({in.write, out.read, err.read});
    return fail(fillIn(_("无法启动 mqdz-engine (%1): %2"), {program.string(), started.error()}));
  }
  return std::unique_ptr<EngineProcess>(
      new EngineProcess(*started, in.write, out.read, err.read, std::move(label)));
}

EngineProcess::EngineProcess(pid_t pid, int in, int out, int err, std::string label)
    : pid_(pid), label_(std::move(label)), out_(out), err_(err), in_(in) {
  diagnosticsReader_ = std::thread([this] { readDiagnostics(); });
  replyReader_ = std::thread([this] { readReplies(); });
}

EngineProcess::~EngineProcess() {
  {
    std::lock_guard lock(writeMutex_);
    close(in_);
    in_ = -1;
  }
  {
    std::unique_lock lock(mutex_);
    // A task still running gets a moment to finish so the engine can remove its scratch files.
    if (!finishedChanged_.wait_for(lock, kExitGrace, [this] { return finished_; }) && !reaped_) {
      ::kill(pid_, SIGKILL);
    }
  }
  replyReader_.join();
  closeAll({out_, err_});
}

void EngineProcess::send(nlohmann::json header, ByteView payload, ReplyHandler done) {
  std::string text;
  {
    std::unique_lock lock(mutex_);
    if (finished_) {
      const std::string reason = deathReason_;
      lock.unlock();
      done(fail(reason));
      return;
    }
    header["taskId"] = nextTaskId_++;
    // The engine answers in the language in use when the request leaves; Chinese, its default,
    // needs no field.
    if (languageInUse() == Language::English) header["language"] = languageCode(Language::English);
    text = dumpHeader(header);
    if (text.size() > kMaxHeaderLength || payload.size() > kMaxPayloadLength) {
      lock.unlock();
      done(fail(_("图片过大，无法交给压缩引擎")));
      return;
    }
    pending_.add(header["taskId"].get<std::int64_t>(), std::move(done));
  }

  Status written = okStatus();
  {
    std::lock_guard lock(writeMutex_);
    if (in_ < 0) return;  // shutting down: the reader fails this task when the engine ends
    SigpipeGuard guard;
    written = writeFrame(in_, text, payload);
  }
  // A frame cut short leaves the stream out of step, so the engine cannot be used any more; the
  // reader reports its end with the exit reason to everyone waiting, this task included.
  if (!written) killUnlessReaped();
}

bool EngineProcess::alive() const {
  std::lock_guard lock(mutex_);
  return !outputEnded_;
}

std::size_t EngineProcess::waiting() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void EngineProcess::killUnlessReaped() {
  std::lock_guard lock(mutex_);
  if (!reaped_) ::kill(pid_, SIGKILL);
}

// Reader thread: pairs replies with callers until the output ends, then reaps the engine and
// fails whoever still waits.
void EngineProcess::readReplies() {
  std::string brokenReply;
  for (;;) {
    auto frame = readFrame(out_);
    if (!frame) {
      brokenReply = _("引擎回复无效: ") + frame.error();
      break;
    }
    if (!*frame) break;
    auto header = parseHeader((*frame)->header);
    if (!header) {
      brokenReply = _("引擎回复无效: 消息头不是 JSON 对象");
      break;
    }
    std::optional<ReplyHandler> handler;
    if (const auto id = taskIdOf(*header)) {
      std::lock_guard lock(mutex_);
      handler = pending_.take(*id);
    }
    // A reply nobody waits for (already answered or never sent) is dropped.
    if (handler) (*handler)(EngineReply{std::move(*header), std::move((*frame)->payload)});
  }
  {
    std::lock_guard lock(mutex_);
    outputEnded_ = true;
  }
  if (!brokenReply.empty()) killUnlessReaped();
  const int status = waitForExit();
  diagnosticsReader_.join();

  std::vector<ReplyHandler> orphans;
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    reason = brokenReply.empty() ? describeExit(status) : brokenReply;
    if (!lastDiagnostic_.empty()) reason += ": " + lastDiagnostic_;
    deathReason_ = reason;
    finished_ = true;
    orphans = pending_.takeAll();
  }
  finishedChanged_.notify_all();
  for (ReplyHandler& orphan : orphans) orphan(fail(reason));
}

// Reader thread. Waits without reaping first, so that a kill from another thread can never hit a
// process id that was already given to someone else.
int EngineProcess::waitForExit() {
  const auto exited = [this](int options) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | options) != 0) {
      if (errno != EINTR) return true;  // nothing left to wait for
    }
    return info.si_pid == pid_;
  };
  const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
  while (!exited(WNOHANG)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      killUnlessReaped();
      exited(0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard lock(mutex_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

// Diagnostics thread: forwards the engine's stderr line by line to the host's and keeps the last
// line for the death reason.
void EngineProcess::readDiagnostics() {
  std::string partial;
  const auto takeLine = [this](std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) return;
    std::cerr << (label_ + ": " + line + "\n") << std::flush;
    std::lock_guard lock(mutex_);
    lastDiagnostic_ = std::move(line);
  };
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(err_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial.append(buffer, static_cast<std::size_t>(n));
    for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
      takeLine(partial.substr(0, nl));
      partial.erase(0, nl + 1);
    }
    // A runaway line without breaks is cut rather than grown without bound.
    if (partial.size() > 64 * 1024) {
      takeLine(std::move(partial));
      partial.clear();
    }
  }
  takeLine(std::move(partial));
}

}  // namespace mqdz
