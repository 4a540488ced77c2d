/*
 * Spreads indexes over worker threads that each draw the next one from a shared atomic counter
 * until count is reached.
 */
#include "files/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace mqdz::files {

void forEachIndexInParallel(std::size_t count, std::size_t maxAtOnce,
                            const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto drain = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  const std::size_t workers = std::min(count, std::max<std::size_t>(maxAtOnce, 1));
  // Declared after next and drain, so on return the jthreads join before what they use is
  // destroyed.
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  try {
    for (std::size_t k = 0; k < workers; ++k) threads.emplace_back(drain);
  } catch (const std::system_error&) {
    // Fewer threads only means less overlap; the indexes are still all taken.
  }
  // Even one started thread takes every index.
  if (threads.empty()) drain();
}

}  // namespace mqdz::files
