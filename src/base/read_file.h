#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/file_identity.h"

namespace mqdz {

// The whole content of a regular file, following links. Anything else (a folder, a pipe, a
// device) fails rather than block or read without end; so does a path holding a NUL. The
// failure is the system's text. A file longer than `maxBytes` fails with the text of EFBIG
// before its content is read. `identity`, when given, receives the file that was read.
// Any thread.
Expected<Bytes> readRegularFile(const std::string& path,
                                std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max(),
                                FileIdentity* identity = nullptr);

// The version of the regular file at `path`, checked as readRegularFile checks it (opened for
// reading, no longer than `maxBytes`) without reading its content. Any thread.
Expected<FileVersion> probeRegularFile(const std::string& path, std::uint64_t maxBytes);

// The content of the file at `path` if it is still `version`; `changed` is the failure text
// when it is not (another file, or written since). Any thread.
Expected<Bytes> readFileVersion(const std::string& path, const FileVersion& version,
                                const std::string& changed);

}  // namespace mqdz
