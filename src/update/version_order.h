#pragma once

#include <string_view>

namespace mqdz::update {

// The one order of versions, for the service choosing what to offer and the installer refusing
// what is not newer. Texts such as "26.09.081007", "2.0.0" and "2.0.0-rc": dot-separated parts
// compared as numbers when both are digits, else as text; a missing part counts as 0. A "-"
// suffix marks a pre-release, which comes before the same numbers without one ("2.0.0-rc" <
// "2.0.0" < "2.0.1-rc"); two suffixes compare as text. Negative, zero or positive like strcmp.
// Pure, any thread.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace mqdz::update
