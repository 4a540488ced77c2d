#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mqdz::test {

// Sets (or with nullptr unsets) an environment variable for the scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Permission bits of a file or folder.
unsigned modeOf(const std::string& path);
// Names of the entries of a folder, sorted; empty when it does not exist.
std::vector<std::string> listFolder(const std::string& path);

}  // namespace mqdz::test
