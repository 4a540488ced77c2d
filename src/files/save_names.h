#pragma once

#include <string>
#include <string_view>

namespace mqdz::files {

// Name used when a result comes without one.
inline constexpr const char* kDefaultSaveName = "compressed.png";

// The name a result is saved under: `filename` trimmed and reduced to its last element (after
// the last "/" or "\"), so that nothing can land outside the download folder; when nothing
// usable is left (blank, ".", ".."), kDefaultSaveName. Any thread.
std::string saveName(std::string_view filename);

// The n-th alternative of a name by the pattern "%s(%d)%s": stem, "(" n ")", extension, where
// the extension runs from the last "." to the end exactly as written ("" without a "."). n = 0
// is the name itself. Any thread.
std::string numberedName(const std::string& name, unsigned long long n);

}  // namespace mqdz::files
