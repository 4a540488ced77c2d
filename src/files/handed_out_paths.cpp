#include "files/handed_out_paths.h"

namespace mqdz::files {

void HandedOutPaths::remember(const std::string& path, FileIdentity file) {
  std::lock_guard lock(mutex_);
  paths_.insert_or_assign(path, file);
}

std::optional<FileIdentity> HandedOutPaths::find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = paths_.find(path);
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mqdz::files
