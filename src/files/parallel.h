#pragma once

#include <cstddef>
#include <functional>

namespace mqdz::files {

// Calls work(i) once for every i in [0, count), at most maxAtOnce calls at the same time, each
// on a worker thread, and returns when all have returned. Indexes are started in ascending
// order. work must not throw. When no thread can be started the calls run on the calling
// thread one after another. Any thread.
void forEachIndexInParallel(std::size_t count, std::size_t maxAtOnce,
                            const std::function<void(std::size_t)>& work);

}  // namespace mqdz::files
