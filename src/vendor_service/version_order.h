#pragma once

#include <string_view>

namespace mqdz::service {

// Orders version texts such as "26.09.081007", "2.0.0" and "2.0.0-rc": dot-separated parts
// compared as numbers when both are digits, else as text; a missing part counts as 0; a
// version with a "-" suffix comes before the same version without one. Negative, zero or
// positive like strcmp. Pure, any thread.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace mqdz::service
