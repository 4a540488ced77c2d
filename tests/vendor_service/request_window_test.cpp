#include "vendor_service/request_window.h"

#include <gtest/gtest.h>

namespace mqdz::service {
namespace {

using std::chrono::seconds;

TEST(RequestWindow, EachAddressGetsItsRequestsPerMinute) {
  RequestWindow window(3);
  const auto t0 = RequestWindow::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(window.admit("10.0.0.1", t0));
  EXPECT_TRUE(window.admit("10.0.0.1", t0 + seconds(10)));
  EXPECT_TRUE(window.admit("10.0.0.1", t0 + seconds(20)));
  EXPECT_FALSE(window.admit("10.0.0.1", t0 + seconds(30)));
  // Another address has a window of its own.
  EXPECT_TRUE(window.admit("10.0.0.2", t0 + seconds(30)));
  // The window slides, and refused requests count: at 61 s those at 10, 20 and 30 s are within
  // the minute; at 91 s only the refused one at 61 s is.
  EXPECT_FALSE(window.admit("10.0.0.1", t0 + seconds(61)));
  EXPECT_TRUE(window.admit("10.0.0.1", t0 + seconds(91)));
  EXPECT_TRUE(window.admit("10.0.0.1", t0 + seconds(92)));
  EXPECT_FALSE(window.admit("10.0.0.1", t0 + seconds(93)));
  EXPECT_TRUE(window.admit("10.0.0.1", t0 + seconds(200)));
}

}  // namespace
}  // namespace mqdz::service
