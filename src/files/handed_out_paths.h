#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/expected.h"
#include "base/file_identity.h"
#include "base/translate.h"

namespace mqdz::files {

// Why a path from the views is not loaded: the host never reported it, or it was loaded already.
inline constexpr const char* kPathNotOffered = N_("只能载入拖入、打开或启动时给出的文件");
// Why a path from the views is not written: no file was loaded from it.
inline constexpr const char* kPathNotLoaded = N_("不是本程序载入的文件");

// A file the views were given under its path: the version read, and the folder (links
// resolved) that the user dropped it within, which an overwrite must not leave; "" for a file
// the user named directly. An export with kept folders puts its result into `relativeFolder`,
// the folders between that folder and the file as its walk found them.
struct HandedOutFile {
  FileVersion version;
  std::string root;
  std::string relativeFolder = {};

  bool operator==(const HandedOutFile&) const = default;
};

// The one gate between paths from the views and the disk. The host offers the paths it
// reports to the views (a drop, the launch arguments); the views may load each offer once.
// What is listed from them is handed out, and only a handed-out path may be overwritten, and
// only while it still names the version handed out, so script in the page can neither read nor
// write a file the user did not give to the program.
// The host owns one for the life of the process; every member is safe from any thread.
class HandedOutPaths {
 public:
  // Each path may be taken once per time it is offered.
  void offer(const std::vector<std::string>& paths);
  // Takes one offer of every path, all or none: kPathNotOffered, naming nothing taken, when
  // any of them is not offered (any more).
  Status take(const std::vector<std::string>& paths);

  // A path listed again, or written by an overwrite, now stands for the new version.
  void remember(const std::string& path, HandedOutFile file);
  std::optional<HandedOutFile> find(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int> offered_;
  std::unordered_map<std::string, HandedOutFile> paths_;
};

}  // namespace mqdz::files
