#pragma once

#include "bytes.h"
#include "expected.h"

namespace mqdz::files {

// Writes every byte to an open descriptor, resuming after interruptions and short writes.
// Fails with the system's text. Any thread.
Status writeAll(int fd, ByteView bytes);

}  // namespace mqdz::files
