// mqdz-engine: one engine of the pool. Reads request frames on stdin, answers each with one reply
// frame on stdout, one task at a time; stderr carries diagnostics only.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "engine/pipeline/engine_codecs.h"
#include "engine/pipeline/message_handler.h"
#include "engine/protocol/frame.h"

namespace {

void diagnose(std::string_view text) {
  std::cerr << "mqdz-engine: " << text << std::endl;
}

// AddressSanitizer and ThreadSanitizer reserve terabytes of shadow address space up front.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MQDZ_ENGINE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MQDZ_ENGINE_SANITIZED 1
#endif

// An image that needs more memory than this fails in this engine alone (as "内存不足" or, at
// worst, as this engine's crash) before the machine runs short and the system picks a victim.
// The largest image the decoder accepts (1 GiB of RGBA) and its encodings fit well inside.
constexpr rlim_t kAddressSpaceLimit = rlim_t{8} << 30;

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
  rlimit current{};
  if (getrlimit(RLIMIT_AS, &current) != 0) return;
  // Only ever lowered: a stricter limit set by the user's session stays.
  if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur < limit) return;
  const rlimit lowered{limit, current.rlim_max};
  if (setrlimit(RLIMIT_AS, &lowered) != 0)
    diagnose("无法限制地址空间: " + std::string(std::strerror(errno)));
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

}  // namespace

int main(int argc, char** argv) {
  // A pool that went away must end this engine through a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  limitAddressSpace();
  keepTaskBuffersMapped();

  mqdz::EngineCodecs codecs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--svg-lane") {
      codecs.withGifOptimiser = false;
    } else if (arg == "--engine" && i + 1 < argc) {
      ++i;  // the slot number only names the engine in `ps`
    } else {
      diagnose("未知参数: " + std::string(arg));
      return 2;
    }
  }

  for (;;) {
    auto frame = mqdz::readFrame(STDIN_FILENO);
    if (!frame) {
      // The stream's lengths can no longer be trusted: nothing after this point can be paired.
      diagnose(frame.error());
      return 3;
    }
    if (!*frame) return 0;
    const mqdz::Frame reply = mqdz::handleMessage(std::move(**frame), codecs);
    if (mqdz::Status written = mqdz::writeFrame(STDOUT_FILENO, reply.header, reply.payload);
        !written) {
      diagnose(written.error());
      return 4;
    }
  }
}
