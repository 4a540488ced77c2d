#pragma once

#include <filesystem>
#include <string>

#include "base/bytes.h"

namespace mqdz::test {

std::filesystem::path fixturePath(const std::string& relative);
Bytes readFile(const std::filesystem::path& path);
Bytes readFixture(const std::string& relative);
void writeFile(const std::filesystem::path& path, ByteView bytes);
Bytes bytesOf(const std::string& text);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs argv (no shell) and returns its exit status; stdout is written to `out` when given.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace mqdz::test
