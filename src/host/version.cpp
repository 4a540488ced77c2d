/*
 * Chooses the version text, the clock being read only when the stamp is empty.
 */
#include "host/version.h"

#include <cstdio>

namespace mqdz {

std::tm localTimeNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string resolveAppVersion(std::string_view stamp, const LocalClock& now) {
  if (!stamp.empty()) return std::string(stamp);
  std::tm t = now();
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0: 125, 2, 5 at 14:07 gives "25.03.05.1407".
  std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d%02d", (t.tm_year + 1900) % 100,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return text;
}

}  // namespace mqdz
