/*
 * Checks how dropped URIs become local paths: percent escapes are decoded, an empty host and
 * localhost both count as local, and entries that are remote, relative or malformed are skipped
 * without disturbing the order of the rest.
 */
#include "shell/drops.h"

#include <gtest/gtest.h>

namespace mqdz::shell {
namespace {

TEST(DroppedUris, BecomeAbsolutePathsInTheirOrderAndOnlyForLocalFiles) {
  std::vector<std::string> uris = {
      "file:///home/u/b.png",
      "https://example.com/a.png",
      "file:///home/u/%E5%9B%BE%E7%89%87/a%20b.jpg",
      "file://localhost/tmp/c.gif",
      "file://fileserver/share/d.png",
      "file:///home/u/folder",
      "file:relative.png",
      "not a uri",
  };
  EXPECT_EQ(pathsFromUris(uris), (std::vector<std::string>{"/home/u/b.png", "/home/u/图片/a b.jpg",
                                                           "/tmp/c.gif", "/home/u/folder"}));
  EXPECT_TRUE(pathsFromUris({}).empty());
}

}  // namespace
}  // namespace mqdz::shell
