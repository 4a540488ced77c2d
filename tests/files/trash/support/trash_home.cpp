#include "support/trash_home.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_dir.h"

namespace mqdz::files::testing {
namespace {

// Made while the program starts, before anything could ask GLib for the folders, which it
// reads from the environment once.
struct TrashHome {
  TrashHome() {
    setenv("HOME", folder.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  }
  test::TempDir folder;
};

const TrashHome kHome;

}  // namespace

const std::string& trashHome() {
  return kHome.folder.path();
}

std::string homeTrash() {
  return trashHome() + "/data/Trash";
}

void expectOwnTrash() {
  ASSERT_EQ(std::string(g_get_home_dir()), trashHome());
  ASSERT_EQ(std::string(g_get_user_data_dir()), trashHome() + "/data");
}

}  // namespace mqdz::files::testing
