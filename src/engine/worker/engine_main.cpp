#include "engine/worker/engine_main.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "base/sanitized.h"
#include "base/translate.h"
#include "engine/pipeline/engine_codecs.h"
#include "engine/pipeline/message_handler.h"
#include "engine/protocol/frame.h"
#include "engine/protocol/protocol.h"
#include "platform/platform.h"
#include "platform/sandbox.h"
#ifdef MQDZ_SANDBOX_PROBE
#include "engine/worker/sandbox_probe.h"
#endif

namespace {

void diagnose(std::string_view text) {
  std::cerr << "mqdz-engine: " << text << std::endl;
}

// An image that needs more memory than this fails in this engine alone (as "内存不足" or, at
// worst, as this engine's crash) before the machine runs short and the system picks a victim.
// The largest image the decoder accepts (1 GiB of RGBA) and its encodings fit well inside.
constexpr rlim_t kAddressSpaceLimit = rlim_t{8} << 30;

rlim_t mappedAtStart() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0)
      return rlim_t{std::strtoull(line.c_str() + 7, nullptr, 10)} << 10;
  }
  return 0;
}

void limitAddressSpace() {
#ifndef MQDZ_ENGINE_SANITIZED
  rlim_t limit = kAddressSpaceLimit;
  // Lets the tests reach the limit with a small image.
  if (const char* text = std::getenv("MQDZ_ENGINE_MEMORY_LIMIT_MB"); text && *text) {
    rlim_t megabytes = 0;
    const char* end = text + std::strlen(text);
    if (auto [p, ec] = std::from_chars(text, end, megabytes);
        ec == std::errc() && p == end && megabytes > 0 && megabytes < (rlim_t{1} << 40)) {
      limit = megabytes << 20;
    }
  }
  // The program file also maps the window's libraries (GTK, WebKit), which the engine never
  // uses: the limit is for the images' memory, on top of what is mapped at start.
  limit += mappedAtStart();
  rlimit current{};
  if (getrlimit(RLIMIT_AS, &current) != 0) return;
  // Only ever lowered: a stricter limit set by the user's session stays.
  if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur < limit) return;
  const rlimit lowered{limit, current.rlim_max};
  if (setrlimit(RLIMIT_AS, &lowered) != 0)
    diagnose(_("无法限制地址空间: ") + std::string(std::strerror(errno)));
#endif
}

// Every task allocates and frees buffers of the image's size (frames, copies, encodings). Left
// to glibc, those above 128 KiB are fresh mappings each time and every page faults again: a
// 10 MB image round trip cost 135-155 ms of this engine's CPU that way, 7-10 ms with the heap
// kept. Buffers up to 32 MiB come from the heap, and at most 64 MiB of freed heap stays mapped.
void keepTaskBuffersMapped() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// An engine left with no request for this long gives the kept heap back (after a 24 MP photo,
// about 60 MB that would otherwise stay with every engine until the next batch). Within a batch
// requests come sooner, so the heap stays for them.
constexpr int kQuietMilliseconds = 1000;

// Waits until a request is due on `fd` or the engine has been quiet for kQuietMilliseconds, and
// in the latter case returns the free heap to the system. Runs on the engine's only thread.
void trimWhenQuiet(int fd) {
  pollfd request{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&request, 1, kQuietMilliseconds);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) malloc_trim(0);
}

// After "init" nothing new needs to be opened for writing or executed: the codecs are loaded,
// every image arrives on stdin and gifsicle was opened. Where the kernel lacks a mechanism, the
// log says so once.
void confine(const mqdz::EngineCodecs& codecs, const char* self) {
  mqdz::platform::SandboxPaths paths;
  auto own = mqdz::platform::executablePath();
  paths.self = own ? std::filesystem::path(*own) : std::filesystem::path(self);
  if (codecs.gif) {
    paths.gifsicle = codecs.gif->program();
    paths.gifsicleDescriptor = codecs.gif->programDescriptor();
  }
#ifdef MQDZ_SANDBOX_PROBE
  // The probe's tests try each act without the sandbox and with its filter alone, too.
  const std::string_view mode =
      std::getenv("MQDZ_PROBE_SANDBOX") ? std::getenv("MQDZ_PROBE_SANDBOX") : "";
  if (mode == "none") return;
  paths.landlock = mode != "filter";
#endif
  for (const std::string& missing : mqdz::platform::enterSandbox(paths))
    diagnose(_("沙箱: ") + missing);
}

mqdz::Frame answer(mqdz::Frame request, mqdz::EngineCodecs& codecs) {
#ifdef MQDZ_SANDBOX_PROBE
  if (auto header = mqdz::parseHeader(request.header);
      header && header->value("type", "") == "probe") {
    return mqdz::Frame{mqdz::dumpHeader(mqdz::probeSandbox(*header, codecs.gif.get())), {}};
  }
#endif
  return mqdz::handleMessage(std::move(request), codecs);
}

}  // namespace

namespace mqdz {

int runEngine(int argc, char** argv) {
  // Started through /proc/self/exe, the process would otherwise be listed as "exe".
  prctl(PR_SET_NAME, "mqdz-engine", 0, 0, 0);
  // A pool that went away must end this engine through a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  limitAddressSpace();
  keepTaskBuffersMapped();
  // Read now, while files can still be opened; requests then pick their language.
  if (!mqdz::useLanguage(mqdz::Language::English)) diagnose(_("英文文本无法载入"));
  mqdz::useLanguage(mqdz::Language::Chinese);

  EngineCodecs codecs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--svg-lane") {
      codecs.withGifOptimiser = false;
    } else if (arg == "--engine" && i + 1 < argc) {
      ++i;  // the slot number only names the engine in `ps`
    } else {
      diagnose(_("未知参数: ") + std::string(arg));
      return 2;
    }
  }

  bool confined = false;
  for (;;) {
    trimWhenQuiet(STDIN_FILENO);
    auto frame = readFrame(STDIN_FILENO);
    if (!frame) {
      // The stream's lengths can no longer be trusted: nothing after this point can be paired.
      diagnose(frame.error());
      return 3;
    }
    if (!*frame) return 0;
    const mqdz::Frame reply = answer(std::move(**frame), codecs);
    if (!confined && codecs.outcome) {
      confine(codecs, argv[0]);
      confined = true;
    }
    if (mqdz::Status written = mqdz::writeFrame(STDOUT_FILENO, reply.header, reply.payload);
        !written) {
      diagnose(written.error());
      return 4;
    }
  }
}

}  // namespace mqdz
