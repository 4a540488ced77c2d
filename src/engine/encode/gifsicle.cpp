#include "engine/encode/gifsicle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/child_process.h"
#include "engine/decode/decode_gif.h"
#include "engine/decode/exif_orientation.h"
#include "engine/geometry/geometry.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;

bool writeAll(const fs::path& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string trimmed(std::string text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  return text.substr(start);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

struct RunOutcome {
  bool started = false;
  bool timedOut = false;
  int status = 0;
  std::string stderrText;
};

// Runs argv without a shell, stdin and stdout on /dev/null, stderr collected. Blocks the calling
// thread until the child ends or `timeout` passes (then the child is killed).
RunOutcome spawnAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  RunOutcome outcome;
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return outcome;

  // gifsicle reads no environment; the engine's descriptors and ignored SIGPIPE stay here.
  const Expected<pid_t> started = startChild({.program = argv[0],
                                              .argv = argv,
                                              .environment = {},
                                              .descriptors = {{errPipe[1], STDERR_FILENO}},
                                              .workingDir = {}});
  close(errPipe[1]);
  if (!started) {
    close(errPipe[0]);
    outcome.stderrText = "无法启动 gifsicle: " + started.error();
    return outcome;
  }
  const pid_t pid = *started;
  outcome.started = true;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd pfd{errPipe[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = read(errPipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (outcome.stderrText.size() < 64 * 1024)
      outcome.stderrText.append(buf, static_cast<std::size_t>(n));
  }
  close(errPipe[0]);
  while (waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

constexpr std::string_view kScratchPrefix = "mqdz-gif-";

// An engine killed outright (SIGKILL, a crash) never removes its folder; the folder names the
// engine's pid, so the next engine to start removes those whose engine no longer runs. Folders
// of another user are left alone.
void removeFoldersOfDeadEngines(const fs::path& temp) {
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kScratchPrefix)) continue;
    const char* digits = name.c_str() + kScratchPrefix.size();
    pid_t pid = 0;
    const auto [rest, error] = std::from_chars(digits, name.c_str() + name.size(), pid);
    if (error != std::errc{} || rest == digits || *rest != '-' || pid <= 0) continue;
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != getuid()) {
      continue;
    }
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

GifOptimiser::GifOptimiser(std::string program, fs::path scratch)
    : program_(std::move(program)), scratch_(std::move(scratch)) {}

GifOptimiser::~GifOptimiser() {
  std::error_code ec;
  fs::remove_all(scratch_, ec);
}

Expected<std::unique_ptr<GifOptimiser>> GifOptimiser::create() {
  std::string program = "/usr/bin/gifsicle";
  if (const char* env = std::getenv("MQDZ_GIFSICLE"); env && *env) program = env;
  if (access(program.c_str(), X_OK) != 0) return fail("找不到 gifsicle 程序: " + program);

  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("无法创建 GIF 临时目录");
  removeFoldersOfDeadEngines(temp);
  std::string pattern =
      (temp / (std::string(kScratchPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return fail("无法创建 GIF 临时目录");
  return std::unique_ptr<GifOptimiser>(new GifOptimiser(std::move(program), pattern));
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
  const fs::path in = scratch_ / "in.gif";
  const fs::path out = scratch_ / "out.gif";
  std::error_code ec;
  fs::remove(out, ec);
  struct Cleanup {
    fs::path a, b;
    ~Cleanup() {
      std::error_code e;
      fs::remove(a, e);
      fs::remove(b, e);
    }
  } cleanup{in, out};

  if (!writeAll(in, gif)) return fail("GIF 处理失败: 无法写入临时文件");

  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.insert(argv.end(), {"-o", out.string(), in.string()});
  RunOutcome run = spawnAndWait(argv, timeout);

  if (run.timedOut) {
    return fail("GIF 处理超时 (超过 " + std::to_string(timeout.count() / 1000) + " 秒)");
  }
  if (!run.started) return fail("GIF 处理失败: " + run.stderrText);
  // gifsicle may leave a partial file behind when it fails; only a clean exit counts.
  const bool exitedCleanly = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
  if (!exitedCleanly || !fs::is_regular_file(out, ec)) {
    std::string message = trimmed(run.stderrText);
    replaceAll(message, scratch_.string() + "/", "");
    if (message.empty()) {
      message = WIFSIGNALED(run.status)
                    ? "gifsicle 被信号 " + std::to_string(WTERMSIG(run.status)) + " 终止"
                    : "gifsicle 退出码 " + std::to_string(WEXITSTATUS(run.status));
    }
    return fail("GIF 处理失败: " + message);
  }
  std::ifstream result(out, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(result)), {});
  if (bytes.empty()) return fail("GIF 处理失败: 输出为空");
  return bytes;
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

}  // namespace mqdz
