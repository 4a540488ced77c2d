#include "files/handed_out_paths.h"

namespace mqdz::files {

void HandedOutPaths::remember(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.insert(path);
}

bool HandedOutPaths::contains(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return paths_.contains(path);
}

}  // namespace mqdz::files
