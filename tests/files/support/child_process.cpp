/*
 * Runs a test body in a forked process and brings its returned string back through a pipe, so that
 * dropping root cannot affect the test process itself. The child writes its text and leaves
 * through _exit; the parent reads to end of file, then reaps it and checks its status. Files the
 * unprivileged child must change are handed over beforehand, while still root.
 */
#include "support/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace mqdz::files::testing {

std::string runInChild(const std::function<std::string()>& body, bool asUnprivileged) {
  int fds[2];
  if (pipe(fds) != 0) return "<child: no pipe>";
  const pid_t pid = fork();
  if (pid < 0) return "<child: no fork>";
  if (pid == 0) {
    close(fds[0]);
    if (asUnprivileged && geteuid() == 0) {
      // Groups go first: once setuid has given up root, the other two calls would be refused.
      if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
          setuid(kUnprivilegedId) != 0) {
        _exit(3);
      }
    }
    std::string out;
    try {
      out = body();
    } catch (...) {
      _exit(4);
    }
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(5);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // Left open, this write end would keep the read loop from ever seeing end of file.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, buffer + n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "<child ended with status " + std::to_string(status) + ">";
  }
  return out;
}

void handToUnprivileged(const std::string& path) {
  if (geteuid() != 0) return;
  namespace fs = std::filesystem;
  if (lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return;
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    (void)!lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId);
  }
}

}  // namespace mqdz::files::testing
