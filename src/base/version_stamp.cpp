#include "base/version_stamp.h"

#ifndef MQDZ_VERSION
#define MQDZ_VERSION ""
#endif

namespace mqdz {
namespace {

constexpr std::size_t kStampRoom = 64;
static_assert(sizeof(MQDZ_VERSION) < kStampRoom, "MQDZ_VERSION is longer than its section");

}  // namespace

// A section of its own, the text zero-padded to a fixed size: a release can be stamped again
// with `objcopy --update-section .mqdz_version=FILE` without building it anew.
extern "C" {
extern const char mqdzVersionStamp[kStampRoom];
[[gnu::section(".mqdz_version"), gnu::used]] const char mqdzVersionStamp[kStampRoom] = MQDZ_VERSION;
}

std::string versionStamp() {
  // Read through a volatile pointer so the compiler never folds the build's text into callers.
  const volatile char* stamp = mqdzVersionStamp;
  std::string text;
  for (std::size_t i = 0; i < kStampRoom && stamp[i] != '\0'; ++i) text.push_back(stamp[i]);
  return text;
}

}  // namespace mqdz
