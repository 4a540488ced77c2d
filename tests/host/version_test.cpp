/*
 * Checks how the version text is chosen: a build stamp is returned unchanged, and an empty one is
 * replaced by the time a clock function gives. The clock is passed in, so the tests use fixed
 * times.
 */
#include "host/version.h"

#include <gtest/gtest.h>

namespace mqdz {
namespace {

std::tm at(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so March 2027 is stored as 127 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(AppVersion, BuildStampIsUsedAsItIsAndTheClockIsNotRead) {
  bool read = false;
  LocalClock clock = [&] {
    read = true;
    return at(2027, 3, 1, 9, 5);
  };
  EXPECT_EQ(resolveAppVersion("26.09.081007", clock), "26.09.081007");
  EXPECT_FALSE(read);
}

struct FallbackCase {
  std::tm now;
  const char* expected;
};

class VersionFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(VersionFallback, EmptyStampGivesTheLocalStartTime) {
  const FallbackCase& c = GetParam();
  EXPECT_EQ(resolveAppVersion("", [&] { return c.now; }), c.expected);
}

// The year keeps two digits and the other parts are padded with zeros: 9:05 on 1 March 2027 gives
// 27.03.01.0905, and 2100 gives 00 just as 2000 does.
INSTANTIATE_TEST_SUITE_P(Clock, VersionFallback,
                         testing::Values(FallbackCase{at(2027, 3, 1, 9, 5), "27.03.01.0905"},
                                         FallbackCase{at(2026, 9, 8, 10, 7), "26.09.08.1007"},
                                         FallbackCase{at(2000, 1, 1, 0, 0), "00.01.01.0000"},
                                         FallbackCase{at(2099, 12, 31, 23, 59), "99.12.31.2359"},
                                         FallbackCase{at(2100, 2, 28, 12, 30), "00.02.28.1230"}));

}  // namespace
}  // namespace mqdz
