#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace mqdz {

// Which file a path named when it was opened: the same device and inode is the same file,
// whatever its path is called now.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino};
}

// A file's content as far as the system tells without reading it. Device and inode alone are
// not enough: ext4 gives a file made after a deletion the freed inode at once. A file written
// in place changes the modification time, and one whose time was set back the change time.
struct FileVersion {
  FileIdentity file;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const FileVersion&) const = default;
};

inline FileVersion versionOf(const struct stat& info) {
  return {identityOf(info), static_cast<std::uint64_t>(info.st_size),
          std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec,
          std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec};
}

}  // namespace mqdz
