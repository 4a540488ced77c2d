/*
 * Keeps two maps under one mutex: how many offers of each path are still open, and which file each
 * path was handed out as. Nothing here links them, so the caller must call remember itself after a
 * take.
 */
#include "files/handed_out_paths.h"

namespace mqdz::files {

void HandedOutPaths::offer(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  for (const std::string& path : paths) ++offered_[path];
}

Status HandedOutPaths::take(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  // Counts duplicates: a path listed twice needs two open offers.
  std::unordered_map<std::string, int> wanted;
  for (const std::string& path : paths) ++wanted[path];
  for (const auto& [path, count] : wanted) {
    const auto it = offered_.find(path);
    if (it == offered_.end() || it->second < count) return fail(_(kPathNotOffered));
  }
  // Runs only once every path has passed, so a failed take changes nothing.
  for (const auto& [path, count] : wanted) {
    const auto it = offered_.find(path);
    if ((it->second -= count) == 0) offered_.erase(it);
  }
  return okStatus();
}

void HandedOutPaths::remember(const std::string& path, HandedOutFile file) {
  std::lock_guard lock(mutex_);
  paths_.insert_or_assign(path, std::move(file));
}

std::optional<HandedOutFile> HandedOutPaths::find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = paths_.find(path);
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mqdz::files
