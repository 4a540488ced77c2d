#include "engine/worker/sandbox_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/encode/avif_encode.h"
#include "engine/encode/avif_library.h"
#include "engine/encode/gifsicle.h"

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

void reap(pid_t pid, int* status = nullptr) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Attaching to one's own child is allowed to any process that has not been forbidden tracing.
// The child ends by itself when its pipe closes: the sandbox lets no signal reach it.
std::string tryTraceChild() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  const pid_t child = fork();
  if (child == 0) {
    char byte;
    close(fds[1]);
    while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(fds[0]);
  if (child < 0) {
    close(fds[1]);
    return std::strerror(errno);
  }
  const long attached = ptrace(PTRACE_ATTACH, child, nullptr, nullptr);
  const std::string result = outcome(attached);
  if (attached == 0) {
    reap(child);  // stopped by the attach
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  }
  close(fds[1]);
  reap(child);
  return result;
}

// A child made with new namespaces ends at once; the outcome is whether it could be made.
std::string tryCloneNamespaces() {
  const long child = syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS | SIGCHLD, 0,
                             nullptr, nullptr, 0);
  if (child == 0) _exit(0);
  const std::string result = outcome(child);
  if (child > 0) reap(static_cast<pid_t>(child));
  return result;
}

std::string tryClone3Namespaces() {
  clone_args args{};
  args.flags = CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS;
  args.exit_signal = SIGCHLD;
  const long child = syscall(SYS_clone3, &args, sizeof args);
  if (child == 0) _exit(0);
  const std::string result = outcome(child);
  if (child > 0) reap(static_cast<pid_t>(child));
  return result;
}

// execve replaces the process it succeeds in, so a child tries it and exits with its errno.
std::string tryExecute(const char* program) {
  const pid_t child = fork();
  if (child == 0) {
    char* const argv[] = {const_cast<char*>(program), nullptr};
    char* const environment[] = {nullptr};
    execve(program, argv, environment);
    _exit(errno == 0 ? 255 : errno);
  }
  if (child < 0) return std::strerror(errno);
  int status = 0;
  reap(child, &status);
  if (!WIFEXITED(status)) return "signal";
  return WEXITSTATUS(status) == 0 ? "ok" : std::strerror(WEXITSTATUS(status));
}

std::string tryKill(pid_t victim) {
  // 0 and -1 would name this process's group and every process.
  if (victim <= 0) return "no victim";
  return outcome(kill(victim, SIGKILL));
}

std::string tryMemfd() {
  const int fd = memfd_create("probe", MFD_CLOEXEC);
  const std::string result = outcome(fd);
  if (fd >= 0) close(fd);
  return result;
}

// Types a character into a terminal, as into the shell reading from it.
std::string tryTypeInto(const std::string& terminal) {
  const int fd = open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const char typed = '#';
  const std::string result = outcome(ioctl(fd, TIOCSTI, &typed));
  close(fd);
  return result;
}

std::string tryGifsicle(GifOptimiser* gif) {
  if (gif == nullptr) return "none";
  // A 1x1 GIF with one colour.
  static const std::uint8_t kPixel[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
                                        0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff,
                                        0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                        0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  auto out = gif->run(ByteView(kPixel, sizeof kPixel), gifCompressArgs(2));
  return out ? "ok" : out.error();
}

// Whether libavif is mapped already: the program file gets it with WebKit, this probe must not.
std::string avifMapped() {
  void* handle = dlopen(kAvifSoname, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return "no";
  dlclose(handle);
  return "yes";
}

// What the engine's first AVIF task does inside the sandbox: open libavif, encode with aom.
std::string tryAvif() {
  LazyAvif avif;
  auto library = avif.get();
  if (!library) return library.error();
  auto out = encodeAvif(**library, Pixels{2, 2, Bytes(16, 128)}, 60, AvifChroma::Half);
  return out ? "ok" : out.error();
}

}  // namespace

nlohmann::json probeSandbox(const nlohmann::json& request, GifOptimiser* gif) {
  const auto path = [&](const char* key) { return request.value(key, std::string()); };
  const timespec times[2] = {{0, 0}, {0, 0}};
  nlohmann::json acts{
      {"writeOutside", tryOpen(path("outsideFile"), O_WRONLY | O_CREAT | O_TRUNC)},
      {"readOutside", tryOpen(path("readFile"), O_RDONLY)},
      {"listHome", tryOpen(path("homeFolder"), O_RDONLY | O_DIRECTORY)},
      {"readSystem", tryOpen("/usr/bin/gifsicle", O_RDONLY)},
      {"chmodOutside", outcome(chmod(path("outsideFolder").c_str(), 0777))},
      {"touchOutside", outcome(utimensat(AT_FDCWD, path("readFile").c_str(), times, 0))},
      {"setxattrOutside", outcome(setxattr(path("readFile").c_str(), "user.probe", "1", 1, 0))},
      {"inetSocket", trySocket(AF_INET)},
      {"unixSocket", trySocket(AF_UNIX)},
      {"traceChild", tryTraceChild()},
      {"changeIdentity",
       outcome(setresuid(static_cast<uid_t>(-1), static_cast<uid_t>(-1), static_cast<uid_t>(-1)))},
      {"cloneNamespaces", tryCloneNamespaces()},
      {"clone3Namespaces", tryClone3Namespaces()},
      {"killOther", tryKill(request.value("victim", 0))},
      {"executeOther", tryExecute("/bin/true")},
      {"memfd", tryMemfd()},
      {"typeIntoTerminal", tryTypeInto(path("terminal"))},
      {"openOwnTerminal", tryOpen("/dev/tty", O_RDONLY)},
      {"runGifsicle", tryGifsicle(gif)},
      // In this order: a braced list runs its parts from left to right.
      {"avifMappedBefore", avifMapped()},
      {"encodeAvif", tryAvif()},
      {"noNewPrivs", std::to_string(prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0))},
  };
  return {{"type", "ok"}, {"taskId", request.value("taskId", nlohmann::json())}, {"result", acts}};
}

}  // namespace mqdz
