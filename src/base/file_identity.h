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

// A file's content as far as the system tells without reading it: the same file with the same
// size and modification time. A file written over in place changes at least the time.
struct FileVersion {
  FileIdentity file;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;

  bool operator==(const FileVersion&) const = default;
};

inline FileVersion versionOf(const struct stat& info) {
  return {identityOf(info), static_cast<std::uint64_t>(info.st_size),
          std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace mqdz
