#pragma once

#include <string>

namespace mqdz::platform {

// Opens the user's file manager on the folder of `path` with that file selected, and returns
// at once without waiting for the file manager; every failure is ignored. Any thread: the
// work is handed to the GLib default main context (the GTK main loop), which must be running.
void revealInFileManager(const std::string& path);

}  // namespace mqdz::platform
