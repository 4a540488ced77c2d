#pragma once

#include <string>

namespace mqdz::files::testing {

// The home folder of this test program: a fresh temporary folder that $HOME and $XDG_DATA_HOME
// name from before main until exit, so that GIO's trash is $XDG_DATA_HOME/Trash in there.
const std::string& trashHome();

// $XDG_DATA_HOME/Trash of trashHome().
std::string homeTrash();

// Fails the test unless GIO took its folders from trashHome(), so that no test ever moves a
// file into the trash of the user running it.
void expectOwnTrash();

}  // namespace mqdz::files::testing
