#pragma once

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz::files {

// Writes every byte to an open descriptor, resuming after interruptions and short writes.
// Fails with the system's text. Any thread.
Status writeAll(int fd, ByteView bytes);

}  // namespace mqdz::files
