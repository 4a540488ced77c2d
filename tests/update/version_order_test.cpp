/*
 * Checks compareVersions with a table of version pairs, asserting the expected 1, 0 or -1 and then
 * the negated value with the arguments swapped.
 */
#include "update/version_order.h"

#include <gtest/gtest.h>

namespace mqdz::update {
namespace {

TEST(CompareVersions, OrdersStampsReleasesAndCandidates) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"26.09.081007", "26.09.081007", 0},
      {"26.09.081007", "26.09.091200", -1},
      {"26.10.010000", "26.09.300000", 1},
      {"26.09.08.1007", "26.09.081007", -1},  // the start-time fallback is older than stamps
      {"2.0.0-rc", "2.0.0", -1},
      {"2.0.0-rc", "1.9.9", 1},
      {"2.0", "2.0.0", 0},
      {"2.10", "2.9", 1},
      {"02.1", "2.1", 0},
      {"1.0.0-rc", "1.0.0-beta", 1},
      {"1.a", "1.b", -1},
      {"", "0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // The mirrored call must give exactly -c.order: a row with -1 expects 1 here, and a row with 0
    // stays 0.
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace mqdz::update
