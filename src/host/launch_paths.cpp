/*
 * Turns the start arguments into absolute paths and keeps them until the page takes them. The list
 * moves into state shared with the bound method's closure, where the taking call empties it.
 */
#include "host/launch_paths.h"

#include <glib.h>

#include <filesystem>
#include <mutex>

#include "files/path_addresses.h"

namespace mqdz {
namespace {

std::string pathOfArgument(const std::string& argument, const std::string& workingDir) {
  if (argument.rfind("file://", 0) == 0) {
    g_autofree gchar* path = g_filename_from_uri(argument.c_str(), nullptr, nullptr);
    if (path != nullptr) return path;
  }
  std::filesystem::path path(argument);
  if (path.is_relative()) path = std::filesystem::path(workingDir) / path;
  // Purely textual: ../a.png with /home/u/pics as working directory becomes /home/u/a.png, with no
  // symlink resolved and no check that the file exists.
  return path.lexically_normal().string();
}

struct LaunchPaths {
  std::mutex lock;
  std::vector<std::string> paths;
};

}  // namespace

std::vector<std::string> launchPathsFromArguments(const std::vector<std::string>& arguments,
                                                  const std::string& workingDir) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone - is skipped too; after --, an argument such as -b.png counts as a path.
    if (!optionsEnded && argument.front() == '-') continue;
    paths.push_back(pathOfArgument(argument, workingDir));
  }
  return paths;
}

void addLaunchMethods(MethodTable& table, std::vector<std::string> paths,
                      std::shared_ptr<files::HandedOutPaths> handedOut) {
  auto launch = std::make_shared<LaunchPaths>();
  launch->paths = std::move(paths);
  table["TakeLaunchPaths"] = {bindMethod([launch, handedOut]() {
    std::lock_guard guard(launch->lock);
    // Taken and emptied in one step under the lock, so of two concurrent calls just one gets the
    // paths. handedOut receives them before the loop rewrites them in wire form.
    std::vector<std::string> wire = std::exchange(launch->paths, {});
    handedOut->offer(wire);
    for (std::string& path : wire) path = files::pathToWire(path);
    return wire;
  })};
}

}  // namespace mqdz
