#pragma once

#include <string>

#include "bytes.h"
#include "expected.h"

namespace mqdz::cli {

// Writes `content` as a new file (mode 0644) in `folder` under `name` or its first free
// alternative "%s(%d)%s", created exclusively so that two writers at once never share a name and
// nothing existing is written through. Answers the path written; fails with the system's text.
// Any thread.
Expected<std::string> saveAtFreeName(const std::string& folder, const std::string& name,
                                     ByteView content);

}  // namespace mqdz::cli
