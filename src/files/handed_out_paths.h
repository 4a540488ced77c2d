#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/file_identity.h"

namespace mqdz::files {

// The paths this process has handed to the views as record ids, each with the file it named
// when it was read. Overwriting writes only to these, and only while the path still names that
// file, so a request can never reach a file the user did not give to the program.
// The host owns one for the life of the process; every member is safe from any thread.
class HandedOutPaths {
 public:
  // A path read again, or written by an overwrite, now stands for the new file.
  void remember(const std::string& path, FileIdentity file);
  std::optional<FileIdentity> find(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, FileIdentity> paths_;
};

}  // namespace mqdz::files
