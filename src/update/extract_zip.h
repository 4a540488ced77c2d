#pragma once

#include <cstdint>
#include <string>

#include "base/expected.h"

namespace mqdz::update {

// Unpacks every entry of archive under destination, in central-directory order. Entry names
// are cleaned as paths; an entry whose cleaned name holds ".." anywhere, or that would land
// outside destination, is skipped without a word. Folders get mode 0755, files 0755; links
// are written as plain files holding their target, never followed. Stops with
// "解压后的内容超过 N 字节的上限" once the entries' bytes together pass maxBytes, whatever
// sizes the archive declares (a small archive can unpack to a thousand times its size).
// Other failures are libzip's or the system's texts, unchanged. Any thread.
Status extractZip(const std::string& archive, const std::string& destination,
                  std::uint64_t maxBytes);

// What an update package may unpack to: the program it holds is some tens of megabytes.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{512} << 20;

}  // namespace mqdz::update
