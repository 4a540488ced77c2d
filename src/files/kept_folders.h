#pragma once

#include <string>
#include <string_view>

namespace mqdz::files {

// Where a result goes when each file keeps its place below the folder it was dropped or picked
// in, for the window's export and for "mqdz compress --keep-folders" alike. Pure; any thread.

// The folders between `root`, an input folder, and `path`, a file its walk found there (the
// walk joins names below the root as it was given): "a/b" for root/a/b/x.jpg, "" for a file
// right in the root or given alone (root ""). Only plain names pass: a path not below the root
// as written, or one with an empty, "." or ".." element, gives "", so the result never climbs
// out of the folder it is joined to.
std::string relativeFolder(std::string_view path, std::string_view root);

// Whether `relative` is one or more plain names joined by "/": none empty, ".", ".." or
// holding a NUL.
bool isPlainRelativeFolder(std::string_view relative);

// outputDir itself, or the folder below it that relativeFolder names.
std::string outputFolderFor(std::string_view outputDir, std::string_view relativeFolder);

}  // namespace mqdz::files
