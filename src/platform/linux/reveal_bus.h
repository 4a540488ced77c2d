#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace mqdz::platform {

using OpenFolderFn = std::function<void(const std::string& folderUri)>;

// Calls org.freedesktop.FileManager1.ShowItems on `bus` with the file URI of `path` (made
// absolute against the working directory) and an empty start-up id, without waiting; when the
// call fails (no such service, an error reply), calls openFolder with the URI of the file's
// folder instead. Any thread whose thread-default main context runs: the reply and openFolder
// are handled there. The caller keeps its own reference to `bus`; the call takes another for as
// long as it needs one.
void showItemOnBus(GDBusConnection* bus, const std::string& path, OpenFolderFn openFolder);

// Opens a folder URI with the desktop's default handler for folders; failures are ignored.
// Main thread.
void openFolderWithDefaultApp(const std::string& folderUri);

}  // namespace mqdz::platform
