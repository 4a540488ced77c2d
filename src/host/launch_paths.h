#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/handed_out_paths.h"
#include "host/bridge.h"

namespace mqdz {

// The files a launcher handed to the program ("open with", a desktop entry's %F): every
// argument that is not an option, and every argument after "--". A file:// URI becomes its
// path; a relative path is made absolute against `workingDir`, the start's working directory.
// Pure; any thread.
std::vector<std::string> launchPathsFromArguments(const std::vector<std::string>& arguments,
                                                  const std::string& workingDir);

// Binds "TakeLaunchPaths": the first call offers the launch paths in `handedOut` and answers
// them (in their wire form, files::pathToWire), every later call an empty list, so that a
// reloaded page does not load them twice. Calls run on their own threads; the paths are owned by
// the table and guarded by a lock.
void addLaunchMethods(MethodTable& table, std::vector<std::string> paths,
                      std::shared_ptr<files::HandedOutPaths> handedOut);

}  // namespace mqdz
