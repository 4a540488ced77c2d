#pragma once

#include <cstddef>
#include <string>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz::cli {

// Results are written as soon as they are ready but named in input order, so that the same batch
// always gives the same names however the engines' replies interleave: each is first written to a
// hidden part file and later moved to its free name.

// Writes `content` as a new hidden file (mode 0644) in `folder`, unique to this process and
// `index`. Answers its path; fails with the system's text. Any thread.
Expected<std::string> writePartFile(const std::string& folder, std::size_t index, ByteView content);

// Moves a part file to `name` in `folder` or to its first free alternative "%s(%d)%s"; an
// existing entry is never replaced. Answers the final path; on failure the part file is removed
// and the system's text returned. Any thread, but calls that must not race for a name run one
// after another.
Expected<std::string> moveToFreeName(const std::string& partPath, const std::string& folder,
                                     const std::string& name);

}  // namespace mqdz::cli
