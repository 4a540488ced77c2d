#pragma once

#include <sys/stat.h>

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

}  // namespace mqdz
