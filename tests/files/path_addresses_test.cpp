/*
 * Checks the conversions between local paths and text: a list of URIs reduced to absolute local
 * paths, and one path turned into its wire form and back. One table serves both directions, since
 * each row must convert either way without loss.
 */
#include "files/path_addresses.h"

#include <gtest/gtest.h>

namespace mqdz::files {
namespace {

using Paths = std::vector<std::string>;

TEST(LocalPathsFromUris, AreAbsolutePathsInTheirOrderAndOnlyForLocalFiles) {
  const Paths uris = {
      "file:///home/u/b.png",
      "https://example.com/a.png",
      "file:///home/u/%E5%9B%BE%E7%89%87/a%20b.jpg",
      "file://localhost/tmp/c.gif",
      "file://fileserver/share/d.png",
      "file:///home/u/folder",
      "file:relative.png",
      "not a uri",
      "file:///home/u/%B2%E2%CA%D4.jpg",
  };
  // The escapes B2 E2 CA D4 are not valid UTF-8, yet they come back as raw bytes: a file name is a
  // byte string and is not checked as text.
  EXPECT_EQ(localPathsFromUris(uris), (Paths{"/home/u/b.png", "/home/u/图片/a b.jpg", "/tmp/c.gif",
                                             "/home/u/folder", "/home/u/\xB2\xE2\xCA\xD4.jpg"}));
  EXPECT_TRUE(localPathsFromUris({}).empty());
}

// path, its wire form: UTF-8 paths cross as they are, others as an address keeping each byte.
const std::pair<std::string, std::string> kWireForms[] = {
    {"/home/u/photo.jpg", "/home/u/photo.jpg"},
    {"/home/u/图片/a b%20.jpg", "/home/u/图片/a b%20.jpg"},
    {"/home/u/\xB2\xE2\xCA\xD4.jpg", "file:///home/u/%B2%E2%CA%D4.jpg"},
    {"/tmp/\xB2\xE2 100%.png", "file:///tmp/%B2%E2%20100%25.png"},
    {"/tmp/\xC3(.svg", "file:///tmp/%C3(.svg"},
};

TEST(PathWireForm, IsLosslessAndUtf8) {
  for (const auto& [path, wire] : kWireForms) {
    EXPECT_EQ(pathToWire(path), wire) << path;
    // The %20 in the second row belongs to the name, so a plain path must come back undecoded.
    EXPECT_EQ(pathFromWire(wire), path) << wire;
  }
}

TEST(PathWireForm, AnAddressOfAnotherHostStandsForNoPath) {
  EXPECT_EQ(pathFromWire("file://fileserver/share/%B2.jpg"), "");
  EXPECT_EQ(pathFromWire("file:relative.png"), "");
}

}  // namespace
}  // namespace mqdz::files
