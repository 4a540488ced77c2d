#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace mqdz {

// The local wall-clock time, broken down. Injected so that the fallback can be tested.
using LocalClock = std::function<std::tm()>;

std::tm localTimeNow();

// The version the program shows and reports: the build stamp, or, for a build without one,
// the local start time as "YY.MM.DD.HHMM". Called once before the window exists.
std::string resolveAppVersion(std::string_view stamp, const LocalClock& now);

}  // namespace mqdz
