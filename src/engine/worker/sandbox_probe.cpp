#include "engine/worker/sandbox_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/child_process.h"

namespace mqdz {
namespace {

std::string outcome(long rc) {
  return rc < 0 ? std::strerror(errno) : "ok";
}

// Opens and closes at once: the outcome is whether the open was allowed.
std::string tryOpen(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  const std::string result = outcome(fd);
  if (fd >= 0) close(fd);
  return result;
}

std::string trySocket(int domain) {
  const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const std::string result = outcome(fd);
  if (fd >= 0) close(fd);
  return result;
}

// Attaching to one's own child is allowed to any process that has not been forbidden tracing.
std::string tryTraceChild() {
  const auto child = startChild({.program = "/bin/sleep",
                                 .argv = {"sleep", "30"},
                                 .environment = {},
                                 .descriptors = {},
                                 .workingDir = {}});
  if (!child) return "无法启动子进程: " + child.error();
  const std::string result = outcome(ptrace(PTRACE_ATTACH, *child, nullptr, nullptr));
  kill(*child, SIGKILL);
  while (waitpid(*child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// What a child program inherits: its own status lines, then whether it could write `file`.
std::string childReport(const std::string& file) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  const auto child =
      startChild({.program = "/bin/sh",
                  .argv = {"sh", "-c",
                           "grep -E '^(NoNewPrivs|Seccomp):' /proc/self/status; "
                           "if true > \"$0\" 2>/dev/null; then echo written; else echo refused; fi",
                           file},
                  .environment = {},
                  .descriptors = {{fds[1], STDOUT_FILENO}},
                  .workingDir = {}});
  close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (!child) return "无法启动子进程: " + child.error();
  while (waitpid(*child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return text;
}

}  // namespace

nlohmann::json probeSandbox(const nlohmann::json& request, const std::filesystem::path& scratch) {
  const auto path = [&](const char* key) { return request.value(key, std::string()); };
  const std::string inScratch = (scratch / "probe").string();
  nlohmann::json acts{
      {"writeOutside", tryOpen(path("outsideFile"), O_WRONLY | O_CREAT | O_TRUNC)},
      {"writeScratch", tryOpen(inScratch, O_WRONLY | O_CREAT | O_TRUNC)},
      {"readOutside", tryOpen(path("readFile"), O_RDONLY)},
      {"listHome", tryOpen(path("homeFolder"), O_RDONLY | O_DIRECTORY)},
      {"readSystem", tryOpen("/usr/bin/gifsicle", O_RDONLY)},
      {"inetSocket", trySocket(AF_INET)},
      {"unixSocket", trySocket(AF_UNIX)},
      {"traceChild", tryTraceChild()},
      {"changeIdentity",
       outcome(setresuid(static_cast<uid_t>(-1), static_cast<uid_t>(-1), static_cast<uid_t>(-1)))},
      {"noNewPrivs", std::to_string(prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0))},
      {"child", childReport(path("childFile"))},
  };
  unlink(inScratch.c_str());
  return {{"type", "ok"}, {"taskId", request.value("taskId", nlohmann::json())}, {"result", acts}};
}

}  // namespace mqdz
