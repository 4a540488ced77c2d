#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/translate.h"
#include "platform/platform.h"

namespace mqdz::platform {

Expected<std::string> executablePath() {
  // readlink does not say how long the target is, so grow until it fits.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      return fail(std::string(_("无法确定程序路径: ")) + std::strerror(errno));
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string runningProgramFile() {
  return "/proc/self/exe";
}

}  // namespace mqdz::platform
