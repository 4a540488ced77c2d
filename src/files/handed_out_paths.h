#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

namespace mqdz::files {

// The paths this process has handed to the views as record ids. Overwriting writes only to
// these, so a request can never reach a file the user did not give to the program.
// The host owns one for the life of the process; every member is safe from any thread.
class HandedOutPaths {
 public:
  void remember(const std::string& path);
  bool contains(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> paths_;
};

}  // namespace mqdz::files
