#include "engine/encode/gifsicle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/child_process.h"
#include "base/translate.h"
#include "engine/decode/decode_gif.h"
#include "engine/decode/exif_orientation.h"
#include "engine/geometry/geometry.h"

namespace mqdz {
namespace {

std::string trimmed(std::string text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  return text.substr(start);
}

constexpr std::size_t kMessageLimit = 64 * 1024;

struct Pipe {
  int read = -1;
  int write = -1;
};

bool openPipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  pipe = {ends[0], ends[1]};
  return true;
}

void closeEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A write into the pipe of a gifsicle that has already ended must fail with EPIPE, not end this
// process: the calling thread blocks SIGPIPE while it feeds gifsicle, and takes back a SIGPIPE
// raised meanwhile before unblocking it.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeBlocked() {
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

struct Exchange {
  Bytes output;
  std::string messages;
};

// Feeds `input` to gifsicle's standard input while it collects its standard output and error,
// all three at once: gifsicle writes while it still reads, and a GIF larger than a pipe holds
// would otherwise stop both sides. Returns when gifsicle has closed both outputs.
void exchange(ByteView input, int& in, int& out, int& err, Exchange& result) {
  for (int fd : {in, out, err}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) closeEnd(in);
  std::uint8_t buffer[64 * 1024];
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in >= 0 && fds[0].revents != 0) {
      const ssize_t n = write(in, input.data() + written,
                              std::min<std::size_t>(input.size() - written, sizeof buffer));
      if (n > 0) written += static_cast<std::size_t>(n);
      // gifsicle stops reading when it has seen enough, or ended: the rest is not needed.
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) closeEnd(in);
    }
    for (int index : {1, 2}) {
      int& fd = index == 1 ? out : err;
      if (fd < 0 || fds[index].revents == 0) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        closeEnd(fd);
      } else if (index == 1) {
        result.output.insert(result.output.end(), buffer, buffer + n);
      } else if (result.messages.size() < kMessageLimit) {
        result.messages.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
      }
    }
  }
  closeEnd(in);
  closeEnd(out);
  closeEnd(err);
}

double cpuSecondsOf(const rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

GifOptimiser::GifOptimiser(std::string program, int descriptor)
    : program_(std::move(program)), descriptor_(descriptor) {}

GifOptimiser::~GifOptimiser() {
  close(descriptor_);
}

Expected<std::unique_ptr<GifOptimiser>> GifOptimiser::create() {
  std::string program = "/usr/bin/gifsicle";
  if (const char* env = std::getenv("MQDZ_GIFSICLE"); env && *env) program = env;
  if (access(program.c_str(), X_OK) != 0) return fail(_("找不到 gifsicle 程序: ") + program);
  // Above the standard numbers, which a child's descriptors take.
  const int opened = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened < 0) return fail(_("找不到 gifsicle 程序: ") + program);
  const int descriptor = fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(opened);
  if (descriptor < 0) return fail(_("找不到 gifsicle 程序: ") + program);
  return std::unique_ptr<GifOptimiser>(new GifOptimiser(std::move(program), descriptor));
}

Expected<Bytes> GifOptimiser::run(ByteView gif, const std::vector<std::string>& arguments) {
  // gifsicle works over the whole logical screen: a few bytes claiming 65535 x 65535 would keep
  // it busy until the timeout. The decoder refuses such a screen, and so does this. Bytes that
  // are no GIF at all are left to gifsicle's own message.
  if (const Size screen = readGifScreenSize(gif);
      looksLikeGif(gif) && screen.width > 0 && screen.height > 0) {
    if (Status size = checkDecodedSize(static_cast<std::uint64_t>(screen.width),
                                       static_cast<std::uint64_t>(screen.height));
        !size) {
      return size.failure();
    }
  }
  Pipe in, out, err;
  if (!openPipe(in) || !openPipe(out) || !openPipe(err)) {
    const std::string reason = std::strerror(errno);
    for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) {
      closeEnd(*fd);
    }
    return fail(_("GIF 处理失败: ") + reason);
  }
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // gifsicle reads no environment.
  const Expected<pid_t> started =
      startChild({.program = program_,
                  .argv = argv,
                  .environment = {},
                  .descriptors = {{in.read, STDIN_FILENO},
                                  {out.write, STDOUT_FILENO},
                                  {err.write, STDERR_FILENO}},
                  .programDescriptor = descriptor_,
                  .cpuSeconds = static_cast<unsigned>(std::max<long long>(1, timeout.count())),
                  .dieWithParent = true});
  closeEnd(in.read);
  closeEnd(out.write);
  closeEnd(err.write);
  if (!started) {
    for (int* fd : {&in.write, &out.read, &err.read}) closeEnd(*fd);
    return fail(_("GIF 处理失败: 无法启动 gifsicle: ") + started.error());
  }

  Exchange result;
  int status = 0;
  rusage usage{};
  {
    SigpipeBlocked quiet;
    exchange(gif, in.write, out.read, err.read, result);
    while (wait4(*started, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  // SIGXCPU comes only from the limit. The time counted may fall a tick short of it.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU ||
                              cpuSecondsOf(usage) >= 0.9 * static_cast<double>(timeout.count()))) {
    return fail(_("GIF 处理超时 (超过 ") + std::to_string(timeout.count()) + _(" 秒)"));
  }
  // gifsicle may write part of a result before it fails; only a clean exit counts.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string message = trimmed(std::move(result.messages));
    if (message.empty()) {
      message = WIFSIGNALED(status)
                    ? fillIn(_("gifsicle 被信号 %1 终止"), {std::to_string(WTERMSIG(status))})
                    : fillIn(_("gifsicle 退出码 %1"), {std::to_string(WEXITSTATUS(status))});
    }
    return fail(_("GIF 处理失败: ") + message);
  }
  if (result.output.empty()) return fail(_("GIF 处理失败: 输出为空"));
  return std::move(result.output);
}

std::string formatScale(double factor) {
  // Work in ten-thousandths so that halves round up exactly as written.
  const double scaled = std::floor(factor * 10000.0 + 0.5);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", scaled / 10000.0);
  return buf;
}

std::vector<std::string> gifCompressArgs(int colors) {
  return {"--no-warnings", "--no-app-extensions", "--optimize=3",
          "--colors=" + std::to_string(colors)};
}

std::vector<std::string> gifScaleArgs(double fx) {
  return {"--no-warnings", "--scale", formatScale(fx)};
}

std::vector<std::string> gifScaleArgs(double fx, double fy) {
  return {"--no-warnings", "--scale", formatScale(fx) + "x" + formatScale(fy)};
}

std::vector<std::string> gifCropArgs(int x, int y, int width, int height) {
  return {"--no-warnings", "--crop",
          std::to_string(x) + "," + std::to_string(y) + "+" + std::to_string(width) + "x" +
              std::to_string(height)};
}

std::vector<std::string> gifFitArgs(int width, int height) {
  return {"--resize-fit", std::to_string(width) + "x" + std::to_string(height)};
}

}  // namespace mqdz
