#pragma once

#include <sys/types.h>

#include <string>

#include "base/bytes.h"

namespace mqdz::files::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes a file, creating missing folders on the way.
void writeFile(const std::string& path, const std::string& content);
void writeFile(const std::string& path, const Bytes& content);
void makeFolder(const std::string& path);
// The whole file as text; "<missing>" when it cannot be read.
std::string readText(const std::string& path);
bool exists(const std::string& path);
// Permission bits of what path names (links followed).
mode_t modeOf(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder);
Bytes bytesOf(const std::string& text);

}  // namespace mqdz::files::testing
