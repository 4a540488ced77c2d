#pragma once

#include <string>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz {

// Writes every byte to an open descriptor, resuming after interruptions and short writes.
// Returns 0 or the error number. Any thread.
int writeFully(int fd, ByteView bytes);

// The same, failing with the system's text.
Status writeAll(int fd, ByteView bytes);

// Writes `content` as a new file at `path` (mode 0644 whatever the umask), never following or
// replacing an entry already there. Returns 0 or the error number (EEXIST: the name is taken);
// a file it could not write whole is removed. Any thread.
int createAndWrite(const std::string& path, ByteView content);

}  // namespace mqdz
