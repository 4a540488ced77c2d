/*
 * Sets up a shell script that plays the installed program and reports, through a marker file,
 * which script was started.
 */
#include "support/program_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace mqdz::test {

std::string markerProgram(const std::string& tag) {
  // echo ends the tag with a line break, which waitForStart() takes as the sign that the text is
  // complete.
  return "#!/bin/sh\necho " + tag + " > started\n";
}

std::string ownFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

ProgramFixture::ProgramFixture()
    : appImage_("APPIMAGE", nullptr), appDir_("APPDIR", ownFolder().c_str()) {
  ::setenv("APPIMAGE", program().c_str(), 1);
  writeFile(program(), markerProgram("old"));
  ::chmod(program().c_str(), 0755);
}

std::string ProgramFixture::waitForStart() const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // The shell creates the file before echo fills it, so existing is not enough: an empty or
  // unfinished file is polled again after 10 ms.
  while (std::chrono::steady_clock::now() < deadline) {
    if (exists(marker())) {
      std::string text = readFile(marker());
      // The started program is never waited for; it is reaped when the test process ends.
      if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

}  // namespace mqdz::test
