#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mqdz::platform {

// What an engine may still touch once it has started its codecs.
struct SandboxPaths {
  std::filesystem::path gifsicle;  // executed through `gifsicleDescriptor`; empty when none
  int gifsicleDescriptor = -1;     // gifsicle opened before the sandbox; the only program run
  std::filesystem::path self;      // this program, read by a sanitizer's symbolizer
  bool landlock = true;            // false only to test the filter alone
};

// Confines this process and every child it starts from now on (both inherit it across exec):
// no new privileges; a seccomp filter that allows only the system calls the engine's codecs, the
// SVG lane's libraries and gifsicle make, opens files for reading only, executes nothing but
// `gifsicleDescriptor`, signals no process but itself and makes no namespace; and, where the
// kernel has Landlock, nothing read outside the system folders and nothing written or executed
// anywhere but gifsicle. Returns one line for each mechanism the kernel lacks or refused; the rest
// stays in force. Call once, on the engine's only thread.
std::vector<std::string> enterSandbox(const SandboxPaths& paths);

}  // namespace mqdz::platform
