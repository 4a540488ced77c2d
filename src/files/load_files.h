#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/handed_out_paths.h"
#include "files/records.h"

namespace mqdz::files {

// At most this many files of one call are read at the same time.
inline constexpr std::size_t kParallelReads = 8;

// The engines take no image longer than this (their frame's payload limit), so a longer file
// is never read into memory.
inline constexpr std::uint64_t kMaxLoadBytes = std::uint64_t{2} << 30;

// The record of one file: id = path, name = its last element, the MIME type (registry, then
// table) and the bytes; the empty record when the file cannot be read or is longer than
// kMaxLoadBytes. `identity`, when given, receives the file read. Any thread.
LoadedFile readImageRecord(const std::string& path, FileIdentity* identity = nullptr);

// Reads collected paths, kParallelReads at a time on worker threads; one record per path in
// the same order, an empty record where a file could not be read. Every id answered is
// remembered in `handedOut` with the file it named. Same threads and ownership as loadImageFiles.
std::vector<LoadedFile> readImageRecords(const std::vector<std::string>& paths,
                                         HandedOutPaths& handedOut);

// Collects the image paths of `inputs` (collectImagePaths) and checks that each can be read
// (opened, a regular file, no longer than kMaxLoadBytes) without reading it, kParallelReads at a
// time: one record per path, an empty one where a file cannot be read. Every id answered is
// remembered in `handedOut`. Same threads and ownership as loadImageFiles.
std::vector<ListedFile> listImageFiles(const std::vector<std::string>& inputs,
                                       HandedOutPaths& handedOut);

// Collects the image paths of `inputs` (collectImagePaths) and reads them
// (readImageRecords). Never fails. Runs on the calling thread (not the GTK main thread: it blocks
// on the disk) and waits for its readers; the caller owns `handedOut` and keeps it alive during the
// call.
std::vector<LoadedFile> loadImageFiles(const std::vector<std::string>& inputs,
                                       HandedOutPaths& handedOut);

}  // namespace mqdz::files
