#pragma once

#include <string>

#include "base/expected.h"

namespace mqdz::update {

// Unpacks every entry of archive under destination, in central-directory order. Entry names
// are cleaned as paths; an entry whose cleaned name holds ".." anywhere, or that would land
// outside destination, is skipped without a word. Folders get mode 0755, files 0755; links
// are written as plain files holding their target, never followed. Failures are libzip's or
// the system's texts, unchanged. Any thread.
Status extractZip(const std::string& archive, const std::string& destination);

}  // namespace mqdz::update
