#include "base/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace mqdz {
namespace {

// Everything the child needs, made before the fork: between fork and exec the child of a
// threaded process may not allocate.
struct Plan {
  std::vector<std::string> argvText;
  std::vector<std::string> environmentText;
  std::vector<char*> argv;
  std::vector<char*> environment;
  std::vector<std::pair<int, int>> placements;  // (source or -1 for /dev/null, child number)
  std::vector<int> kept;                        // open above `highest` in the child, sorted
  int highest = STDERR_FILENO;
  std::vector<int> copies;  // close-on-exec copies of the handed descriptors, closed here after
  ~Plan() {
    for (int fd : copies) close(fd);
  }
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

int prepare(const ChildOptions& options, Plan& plan) {
  for (const ChildDescriptor& d : options.descriptors)
    plan.highest = std::max(plan.highest, d.child);
  if (options.programDescriptor >= 0 && options.programDescriptor <= plan.highest) return EINVAL;
  // Each handed descriptor is first copied above every target number, so that placing one never
  // overwrites another still to be placed, and dup2 onto a different number clears close-on-exec.
  for (const ChildDescriptor& d : options.descriptors) {
    if (d.parent < 0) {
      plan.placements.emplace_back(-1, d.child);
      continue;
    }
    const int copy = fcntl(d.parent, F_DUPFD_CLOEXEC, plan.highest + 1);
    if (copy < 0) return errno;
    plan.copies.push_back(copy);
    plan.placements.emplace_back(copy, d.child);
  }
  for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const bool handed = std::ranges::any_of(
        options.descriptors, [&](const ChildDescriptor& d) { return d.child == standard; });
    if (!handed) plan.placements.emplace_back(-1, standard);
  }
  plan.argvText = options.argv;
  plan.environmentText = options.environment;
  plan.argv = pointers(plan.argvText);
  plan.environment = pointers(plan.environmentText);
  return 0;
}

// Closes every descriptor above `from` except those in `kept` (sorted).
void closeAbove(int from, const std::vector<int>& kept) {
  unsigned first = static_cast<unsigned>(from) + 1;
  for (int fd : kept) {
    if (static_cast<unsigned>(fd) > first) close_range(first, static_cast<unsigned>(fd) - 1, 0);
    first = static_cast<unsigned>(fd) + 1;
  }
  close_range(first, ~0U, 0);
}

[[noreturn]] void reportAndExit(int report, int error) {
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// Runs in the child between fork and exec: system calls only. Reports a failure's errno on
// `report` (close-on-exec, so an exec that succeeds closes it with nothing written).
[[noreturn]] void becomeChild(const ChildOptions& options, const Plan& plan, int report,
                              pid_t parent) {
  if (options.newSession && setsid() < 0) reportAndExit(report, errno);
  if (options.dieWithParent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) reportAndExit(report, errno);
    if (getppid() != parent) _exit(127);
  }
  if (options.cpuSeconds > 0) {
    // The soft limit's SIGXCPU names the cause, which no other sender does; a SIGKILL at the hard
    // limit alone is told from any other only by the time used, which the tick-based accounting
    // can under-report on a busy machine.
    const rlimit cpu{options.cpuSeconds, options.cpuSeconds + 1};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) reportAndExit(report, errno);
    const rlimit noCore{0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) reportAndExit(report, errno);
  }
  for (const auto& [source, target] : plan.placements) {
    const int from = source >= 0 ? source : open("/dev/null", O_RDWR);
    if (from < 0) reportAndExit(report, errno);
    if (from != target && dup2(from, target) < 0) reportAndExit(report, errno);
    if (source < 0 && from != target) close(from);
  }
  closeAbove(plan.highest, plan.kept);
  if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
    reportAndExit(report, errno);
  // A worker thread's blocked signals or this process's ignored SIGPIPE must not carry over.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.programDescriptor >= 0) {
    // Left open for an interpreter, which reads a script through /dev/fd/<n>.
    if (fcntl(options.programDescriptor, F_SETFD, 0) != 0) reportAndExit(report, errno);
    syscall(SYS_execveat, options.programDescriptor, "", plan.argv.data(), plan.environment.data(),
            AT_EMPTY_PATH);
  } else {
    execve(options.program.c_str(), plan.argv.data(), plan.environment.data());
  }
  reportAndExit(report, errno);
}

}  // namespace

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

Expected<pid_t> startChild(const ChildOptions& options) {
  Plan plan;
  if (const int error = prepare(options, plan); error != 0) return fail(std::strerror(error));
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  // Above every target number, so that placing the descriptors never overwrites it.
  const int report = fcntl(ends[1], F_DUPFD_CLOEXEC, plan.highest + 1);
  const int reportError = errno;
  close(ends[1]);
  if (report < 0) {
    close(ends[0]);
    return fail(std::strerror(reportError));
  }
  plan.kept = {report};
  if (options.programDescriptor >= 0) plan.kept.push_back(options.programDescriptor);
  std::ranges::sort(plan.kept);

  // No handler of this process may run in the child before it has reset them all.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) becomeChild(options, plan, report, parent);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(report);
  if (pid < 0) {
    close(ends[0]);
    return fail(std::strerror(forkError));
  }
  int childError = 0;
  ssize_t got;
  while ((got = read(ends[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  close(ends[0]);
  if (got == sizeof childError) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(std::strerror(childError));
  }
  return pid;
}

}  // namespace mqdz
