/*
 * Checks which resize edge a pointer position in a window maps to, by running one table of points
 * through a single parameterised test.
 */
#include "shell/edges.h"

#include <gtest/gtest.h>

namespace mqdz::shell {
namespace {

// An empty edge is expected both in the interior and outside the window.
struct EdgeCase {
  double x;
  double y;
  std::optional<GdkWindowEdge> edge;
};

class Edges : public ::testing::TestWithParam<EdgeCase> {};

// A 900 x 650 window with the 6 px band.
TEST_P(Edges, BandOfSixPixelsWithWiderCorners) {
  EXPECT_EQ(edgeAt(GetParam().x, GetParam().y, 900, 650, 6), GetParam().edge)
      << GetParam().x << "," << GetParam().y;
}

// The band covers x below 6 and from 894 (900 - 6), so 5.9 is west while 6 and 893 are interior.
// Corners reach 12 px along each side: (11, 2) is north-west, (12, 2) is north. The far bounds are
// exclusive: 899 is east, 900 is outside.
INSTANTIATE_TEST_SUITE_P(
    Points, Edges,
    ::testing::Values(
        EdgeCase{450, 300, std::nullopt}, EdgeCase{6, 300, std::nullopt},
        EdgeCase{893, 300, std::nullopt}, EdgeCase{450, 6, std::nullopt},
        EdgeCase{450, 643, std::nullopt}, EdgeCase{0, 300, GDK_WINDOW_EDGE_WEST},
        EdgeCase{5.9, 300, GDK_WINDOW_EDGE_WEST}, EdgeCase{894, 300, GDK_WINDOW_EDGE_EAST},
        EdgeCase{899, 300, GDK_WINDOW_EDGE_EAST}, EdgeCase{450, 0, GDK_WINDOW_EDGE_NORTH},
        EdgeCase{450, 649, GDK_WINDOW_EDGE_SOUTH}, EdgeCase{0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
        EdgeCase{11, 2, GDK_WINDOW_EDGE_NORTH_WEST}, EdgeCase{2, 11, GDK_WINDOW_EDGE_NORTH_WEST},
        EdgeCase{12, 2, GDK_WINDOW_EDGE_NORTH}, EdgeCase{2, 12, GDK_WINDOW_EDGE_WEST},
        EdgeCase{899, 0, GDK_WINDOW_EDGE_NORTH_EAST}, EdgeCase{0, 649, GDK_WINDOW_EDGE_SOUTH_WEST},
        EdgeCase{899, 649, GDK_WINDOW_EDGE_SOUTH_EAST},
        EdgeCase{890, 647, GDK_WINDOW_EDGE_SOUTH_EAST}, EdgeCase{-1, 300, std::nullopt},
        EdgeCase{900, 300, std::nullopt}, EdgeCase{450, 650, std::nullopt}));

}  // namespace
}  // namespace mqdz::shell
