#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/records.h"

namespace mqdz::files {

// At most this many files of one call are probed at the same time.
inline constexpr std::size_t kParallelReads = 8;

// The engines take no image longer than this (their frame's payload limit), so a longer file
// is never listed.
inline constexpr std::uint64_t kMaxLoadBytes = std::uint64_t{2} << 30;

// Collects the image files of `inputs` (collectImageFiles) and checks that each can be read
// (opened, a regular file, no longer than kMaxLoadBytes) without reading it, kParallelReads at a
// time: one record per path in collection order, an empty one where a file cannot be read. A
// file found in an input folder carries that folder with its links resolved as `root`, and the
// folders between it and the file as `relativeFolder`.
// Runs on the calling thread (not the GTK main thread: it blocks on the disk) and waits for its
// probes, which run on worker threads.
std::vector<ListedFile> listImageFiles(const std::vector<std::string>& inputs);

}  // namespace mqdz::files
