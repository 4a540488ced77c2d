/*
 * Starts engines by forking a helper process and having it clone a child for each request, which
 * runs a function of this program instead of executing a file. A request travels as one packet
 * with its descriptors attached, and the reply is one signed number, the child's pid or a negated
 * errno. The new process then rebuilds by hand what an exec would have given it: descriptors,
 * signals, environment, arguments and name. It becomes a child of the calling process, not of the
 * helper, so the caller can wait for it.
 */
#include "pool/engine_launcher.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace mqdz {
namespace {

// Also the size of the helper's receive buffer, so a request that passes the sender's check is not
// cut off on arrival.
constexpr std::size_t kMaxRequest = 64 * 1024;
constexpr std::size_t kMaxDescriptors = 8;

// The memory the kernel shows as the process's command line: main's argv strings and, when they
// lie right after them, the environment's (setproctitle's approach).
struct TitleArea {
  char* begin = nullptr;
  std::size_t size = 0;
};

// Follows the strings as long as each starts right after the previous one's NUL and stops at the
// first gap. With "a" and "bc" adjacent, end moves by 2 and then 3, giving 5 bytes.
TitleArea titleArea(int argc, char** argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return {};
  char* end = argv[0];
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != end) return {argv[0], static_cast<std::size_t>(end - argv[0])};
    end += std::strlen(argv[i]) + 1;
  }
  for (char** entry = environ; *entry != nullptr && *entry == end; ++entry) {
    end += std::strlen(*entry) + 1;
  }
  return {argv[0], static_cast<std::size_t>(end - argv[0])};
}

struct Request {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::vector<std::pair<int, bool>> descriptors;  // child number, handed (else /dev/null)
  std::string workingDir;
  bool newSession = false;
};

// Host byte order will do, since both ends run on the same machine from the same program.
void putNumber(std::string& out, std::uint32_t n) {
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

void putText(std::string& out, const std::string& text) {
  putNumber(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// The order of fields must match decode. A descriptor's parent number is not written, just whether
// there is one; the descriptors themselves go beside the packet in the same order.
std::string encode(const ChildOptions& options) {
  std::string out;
  putNumber(out, static_cast<std::uint32_t>(options.argv.size()));
  for (const std::string& arg : options.argv) putText(out, arg);
  putNumber(out, static_cast<std::uint32_t>(options.environment.size()));
  for (const std::string& entry : options.environment) putText(out, entry);
  putNumber(out, static_cast<std::uint32_t>(options.descriptors.size()));
  for (const ChildDescriptor& d : options.descriptors) {
    putNumber(out, static_cast<std::uint32_t>(d.child));
    putNumber(out, d.parent >= 0 ? 1 : 0);
  }
  putText(out, options.workingDir);
  putNumber(out, options.newSession ? 1 : 0);
  return out;
}

struct Reader {
  const char* at;
  const char* end;
  std::optional<std::uint32_t> number() {
    std::uint32_t n;
    if (static_cast<std::size_t>(end - at) < sizeof n) return std::nullopt;
    std::memcpy(&n, at, sizeof n);
    at += sizeof n;
    return n;
  }
  std::optional<std::string> text() {
    auto size = number();
    // Compares with the bytes left rather than forming at + size, which could point past the
    // buffer.
    if (!size || *size > static_cast<std::size_t>(end - at)) return std::nullopt;
    std::string out(at, *size);
    at += *size;
    return out;
  }
  bool texts(std::vector<std::string>& out) {
    auto count = number();
    if (!count || *count > kMaxRequest) return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto t = text();
      if (!t) return false;
      out.push_back(std::move(*t));
    }
    return true;
  }
};

std::optional<Request> decode(const char* data, std::size_t size) {
  Reader in{data, data + size};
  Request request;
  if (!in.texts(request.argv) || request.argv.empty() || !in.texts(request.environment)) {
    return std::nullopt;
  }
  auto count = in.number();
  if (!count || *count > 64) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto child = in.number();
    auto handed = in.number();
    // The bound also limits the table becomeChild sizes by the highest number. A negative child
    // such as -1 arrives as 4294967295 and is refused here.
    if (!child || !handed || *child > 1024) return std::nullopt;
    request.descriptors.emplace_back(static_cast<int>(*child), *handed != 0);
  }
  auto dir = in.text();
  auto newSession = in.number();
  // Leftover bytes mean the two sides disagree about the layout, so the whole request is refused.
  if (!dir || !newSession || in.at != in.end) return std::nullopt;
  request.workingDir = std::move(*dir);
  request.newSession = *newSession != 0;
  return request;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs in the new child only; never returns.
[[noreturn]] void becomeChild(const Request& request, const std::vector<int>& handed,
                              EngineLauncher::Role role, TitleArea title) {
  // Failures here leave through _exit, which skips exit handlers and the flushing of stdio buffers
  // copied from the helper.
  if (request.newSession && setsid() < 0) _exit(127);
  // Starts at 2 so that the three standard descriptors have a slot in placed even when the request
  // names none.
  int highest = STDERR_FILENO;
  for (const auto& [child, isHanded] : request.descriptors) highest = std::max(highest, child);
  // Copied above every target first, so placing one never overwrites another still to be placed.
  std::vector<int> copies;
  for (int fd : handed) {
    // For targets 3 and 4 the copies start at 5. Placing received descriptors 4 and 3 directly
    // would lose one: dup2(4, 3) overwrites the second source.
    const int copy = fcntl(fd, F_DUPFD, highest + 1);
    if (copy < 0) _exit(127);
    copies.push_back(copy);
  }
  std::vector<bool> placed(static_cast<std::size_t>(highest) + 1, false);
  std::size_t next = 0;
  for (const auto& [child, isHanded] : request.descriptors) {
    // The index stays in range because serve has compared the number of handed entries with the
    // descriptors received.
    const int source = isHanded ? copies[next++] : open("/dev/null", O_RDWR);
    if (source < 0 || dup2(source, child) < 0) _exit(127);
    // open may return the very number wanted; closing it then would undo the placement.
    if (!isHanded && source != child) close(source);
    placed[static_cast<std::size_t>(child)] = true;
  }
  for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (placed[static_cast<std::size_t>(standard)]) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, standard) < 0) _exit(127);
    if (null != standard) close(null);
    placed[static_cast<std::size_t>(standard)] = true;
  }
  for (int fd = 0; fd <= highest; ++fd) {
    if (!placed[static_cast<std::size_t>(fd)]) close(fd);
  }
  // Takes the temporary copies and whatever else the helper had open above the highest target.
  close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);

  // A clone inherits the signal mask and handlers, and no exec follows to reset the handlers.
  // sigaction refuses SIGKILL and SIGSTOP, which is harmless as they cannot be changed.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &standard, nullptr);

  if (!request.workingDir.empty() && chdir(request.workingDir.c_str()) != 0) _exit(127);

  // The environment is replaced before the title overwrites the strings it was made of.
  // clearenv leaves environ null, where an executed program finds an empty list.
  clearenv();
  static char* noEntries[] = {nullptr};
  environ = noEntries;
  // putenv stores the pointer it is given, so each entry needs a copy that is not freed.
  for (const std::string& entry : request.environment) putenv(strdup(entry.c_str()));

  std::string joined;
  for (const std::string& arg : request.argv) joined += (joined.empty() ? "" : " ") + arg;
  if (title.size > 0) {
    // Keeps one byte for the final NUL: 12 characters in an area of 10 become 9 and a zero.
    // Clearing the rest removes the tail of the old command line.
    const std::size_t n = std::min(joined.size(), title.size - 1);
    std::memcpy(title.begin, joined.data(), n);
    std::memset(title.begin + n, 0, title.size - n);
  }
  static std::vector<std::string> arguments = request.argv;
  static std::vector<char*> pointers;
  // The pointers lead into the strings of arguments, which must not be resized or reassigned from
  // here on.
  for (std::string& arg : arguments) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  static std::string shortName = baseName(arguments[0]);
  program_invocation_name = arguments[0].data();
  program_invocation_short_name = shortName.data();
  prctl(PR_SET_NAME, shortName.c_str(), 0, 0, 0);

  std::exit(role(static_cast<int>(arguments.size()), pointers.data()));
}

// Like fork, but the child's parent is the launcher's parent. glibc's record of the calling
// thread keeps the launcher's thread id in the child; the engine role runs one thread and calls
// nothing that reads it (scheduling calls on itself, robust or priority-inheriting mutexes).
pid_t forkAsSibling() {
  // With a null stack the child continues on its own copy of the caller's, as after fork. SIGCHLD
  // is what the parent receives when it ends.
  return static_cast<pid_t>(syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0));
}

[[noreturn]] void serve(int channel, EngineLauncher::Role role, TitleArea title) {
  std::vector<char> buffer(kMaxRequest);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  for (;;) {
    iovec part{buffer.data(), buffer.size()};
    // Rebuilt each round because recvmsg overwrites the control length and the flags.
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the other end was closed, which is how the helper is told to finish.
    if (got <= 0) _exit(0);

    std::vector<int> handed;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // The length includes the header: with a 16-byte header, 28 bytes hold (28 - 16) / 4 = 3
      // descriptors.
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        handed.push_back(fd);
      }
    }
    // Stands as the reply when the request is malformed, truncated or does not match its
    // descriptors.
    std::int64_t answer = -EINVAL;
    const auto request = decode(buffer.data(), static_cast<std::size_t>(got));
    const bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    if (request && whole &&
        static_cast<std::size_t>(std::ranges::count_if(
            request->descriptors, [](const auto& d) { return d.second; })) == handed.size()) {
      const pid_t pid = forkAsSibling();
      if (pid == 0) {
        close(channel);
        becomeChild(*request, handed, role, title);
      }
      answer = pid < 0 ? -errno : pid;
    }
    // The child has its own references by now. Keeping these, also after a refused request, would
    // use up the helper's descriptors and hold pipes open.
    for (int fd : handed) close(fd);
    while (send(channel, &answer, sizeof answer, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

Expected<std::unique_ptr<EngineLauncher>> EngineLauncher::start(Role role, int argc, char** argv) {
  int ends[2];
  // SEQPACKET keeps message boundaries, so one recvmsg yields one request, and it reports when the
  // peer closes.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return fail(std::strerror(errno));
  }
  const TitleArea title = titleArea(argc, argv);
  const pid_t parent = getpid();
  std::fflush(nullptr);  // or every child would write out this process's pending output again
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    return fail(std::strerror(error));
  }
  if (pid == 0) {
    close(ends[0]);
    // The signal covers a parent that dies after this call; the getppid test catches one that died
    // before it. Linux ties it to the thread that forked, so the thread calling start must outlive
    // the helper's use.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(0);
    prctl(PR_SET_NAME, "mqdz-launcher", 0, 0, 0);
    // The program's own input and output are not the helper's to hold open.
    if (const int null = open("/dev/null", O_RDWR); null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      if (null > STDERR_FILENO) close(null);
    }
    serve(ends[1], role, title);
  }
  // With this copy left open, the helper's death would not show up as a closed channel.
  close(ends[1]);
  return std::unique_ptr<EngineLauncher>(new EngineLauncher(pid, ends[0]));
}

EngineLauncher::~EngineLauncher() {
  // Closing must come first: it ends the helper's recvmsg loop, and waiting before it would block
  // forever.
  close(channel_);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

Expected<pid_t> EngineLauncher::startChild(const ChildOptions& options) {
  if (options.argv.empty()) return fail(std::strerror(EINVAL));
  const std::string request = encode(options);
  std::vector<int> handed;
  for (const ChildDescriptor& d : options.descriptors) {
    if (d.parent >= 0) handed.push_back(d.parent);
  }
  if (request.size() > kMaxRequest || handed.size() > kMaxDescriptors) {
    return fail(std::strerror(E2BIG));
  }
  iovec part{const_cast<char*>(request.data()), request.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
  if (!handed.empty()) {
    message.msg_control = control;
    // The buffer length includes trailing padding, while cmsg_len does not: 24 against 20 for one
    // descriptor on 64-bit. It must be set before CMSG_FIRSTHDR, which returns null for too short
    // a buffer.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * handed.size());
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * handed.size());
    std::memcpy(CMSG_DATA(c), handed.data(), sizeof(int) * handed.size());
  }

  // Replies carry no request number, so the lock is held from send to receive to pair them.
  std::lock_guard lock(mutex_);
  ssize_t sent;
  while ((sent = sendmsg(channel_, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  std::int64_t answer = 0;
  ssize_t got = -1;
  int error = errno;
  if (sent >= 0) {
    while ((got = recv(channel_, &answer, sizeof answer, 0)) < 0 && errno == EINTR) {
    }
    // A reply of zero or too few bytes sets no errno, so it is reported as a lost connection.
    error = got < 0 ? errno : ECONNRESET;
  }
  if (got != sizeof answer) {
    // Its end closed: the helper is ending (or has ended) and is reaped, not left a zombie.
    if (error == EPIPE || error == ECONNRESET) {
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return fail(std::strerror(error));
  }
  if (answer < 0) return fail(std::strerror(static_cast<int>(-answer)));
  return static_cast<pid_t>(answer);
}

// Falls back to the free function startChild when there is no launcher, when MQDZ_ENGINE is set
// and not empty, or when a launcher request fails, for example with more than 8 descriptors. The
// captured pointer keeps the launcher alive as long as the starter.
EngineProcess::Starter engineStarter(std::shared_ptr<EngineLauncher> launcher) {
  const char* other = std::getenv("MQDZ_ENGINE");
  if (!launcher || (other != nullptr && *other != '\0')) return startChild;
  return [launcher](const ChildOptions& options) -> Expected<pid_t> {
    if (Expected<pid_t> forked = launcher->startChild(options)) return forked;
    return startChild(options);
  };
}

}  // namespace mqdz
