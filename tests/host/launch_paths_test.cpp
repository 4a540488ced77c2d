/*
 * Checks how command-line arguments become the paths to open and how a page call collects them.
 * Arguments are resolved against a base folder into absolute paths; the second test feeds such
 * paths to a method table, where TakeLaunchPaths both answers them and records them in a shared
 * HandedOutPaths.
 */
#include "host/launch_paths.h"

#include <gtest/gtest.h>

#include "support/main_loop.h"

namespace mqdz {
namespace {

using testing::message;

TEST(LaunchPaths, KeepsFilesOfTheLauncherAndDropsOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> paths;
  };
  // With /home/u as the base, ../x/./c.gif becomes /home/x/c.gif, and %20 decodes to a space. The
  // first -- ends the options, so -dash.png and the second -- count as files.
  const Case cases[] = {
      {{}, {}},
      {{"/pics/a.png", "b.jpg"}, {"/pics/a.png", "/home/u/b.jpg"}},
      {{"--sync", "-v", "../x/./c.gif"}, {"/home/x/c.gif"}},
      {{"file:///pics/%E5%9B%BE%20one.svg"}, {"/pics/图 one.svg"}},
      {{"--", "-dash.png", "--"}, {"/home/u/-dash.png", "/home/u/--"}},
      {{"", "/folder"}, {"/folder"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launchPathsFromArguments(c.arguments, "/home/u"), c.paths)
        << ::testing::PrintToString(c.arguments);
  }
}

// The paths answered are offered for loading, once; before they are answered nothing is.
TEST(LaunchPaths, TheFirstCallTakesThemAndOffersThemForLoadingOnce) {
  testing::MainLoop loop;
  MethodTable table;
  auto handedOut = std::make_shared<files::HandedOutPaths>();
  addLaunchMethods(table, {"/pics/a.png", "/pics/b"}, handedOut);
  auto methods = std::make_shared<const MethodTable>(std::move(table));
  EXPECT_FALSE(handedOut->take({"/pics/a.png"}));
  EXPECT_EQ(loop.call(methods, message("TakeLaunchPaths", Json::array())),
            R"({"ok":true,"result":["/pics/a.png","/pics/b"]})");
  EXPECT_EQ(loop.call(methods, message("TakeLaunchPaths", Json::array())),
            R"({"ok":true,"result":[]})");
  // Runs after the second, empty answer, so that answer must not withdraw what the first offered.
  EXPECT_TRUE(handedOut->take({"/pics/a.png", "/pics/b"}));
  EXPECT_FALSE(handedOut->take({"/pics/b"})) << "taken already";
}

}  // namespace
}  // namespace mqdz
