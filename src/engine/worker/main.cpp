// mqdz-engine: one engine of the pool. Reads request frames on stdin, answers each with one reply
// frame on stdout, one task at a time; stderr carries diagnostics only.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string_view>

#include "engine_codecs.h"
#include "frame.h"
#include "message_handler.h"

namespace {

void diagnose(std::string_view text) {
  std::cerr << "mqdz-engine: " << text << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // A pool that went away must end this engine through a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);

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
