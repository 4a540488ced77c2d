#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mqdz {

// What an engine may still touch once it has started its codecs.
struct SandboxPaths {
  std::filesystem::path scratch;   // read and written freely; empty on the SVG lane
  std::filesystem::path temp;      // only the empty scratch folder may be removed from it
  std::filesystem::path gifsicle;  // run as a child; empty when there is none
  std::filesystem::path self;      // this program, read by a sanitizer's symbolizer
};

// Confines this process and every child it starts from now on (both inherit it across exec):
// no new privileges, a seccomp filter that refuses network sockets, tracing other processes,
// changes of identity, mounts, namespaces and kernel keyrings, and, where the kernel has Landlock,
// no file written outside `scratch` and nothing read outside the system folders. Returns one
// line for each mechanism the kernel lacks or refused; the rest stays in force. Call once, on the
// engine's only thread.
std::vector<std::string> enterSandbox(const SandboxPaths& paths);

}  // namespace mqdz
