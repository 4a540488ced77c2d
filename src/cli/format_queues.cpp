#include "cli/format_queues.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <numeric>
#include <thread>

#include "engine/image/image_file.h"

namespace mqdz::cli {

std::string formatClassOf(std::string_view name) {
  const std::string ext = extensionOf(name);
  if (ext == "gif" || ext == "svg" || ext == "png") return ext;
  return "jpg";
}

std::size_t formatLimit(std::string_view formatClass) {
  return formatClass == "gif" ? 1 : 2;
}

std::vector<std::size_t> startOrder(const std::vector<std::uintmax_t>& sizes) {
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, std::greater<>{}, [&](std::size_t i) { return sizes[i]; });
  return order;
}

void runByFormatClass(const std::vector<std::string>& names,
                      const std::vector<std::uintmax_t>& sizes,
                      const std::function<void(std::size_t)>& work) {
  struct Queue {
    std::vector<std::size_t> items;
    std::atomic<std::size_t> next{0};
  };
  std::map<std::string, Queue> queues;
  for (std::size_t i : startOrder(sizes)) queues[formatClassOf(names[i])].items.push_back(i);

  std::vector<std::jthread> workers;
  for (auto& [formatClass, queue] : queues) {
    // One more than the limit: that file waits in the engine pool, so an engine that finishes
    // finds it there instead of idling while its worker saves a result and reads the next file.
    const std::size_t count = std::min(formatLimit(formatClass) + 1, queue.items.size());
    for (std::size_t w = 0; w < count; ++w) {
      workers.emplace_back([&queue = queue, &work] {
        for (std::size_t at; (at = queue.next.fetch_add(1)) < queue.items.size();) {
          work(queue.items[at]);
        }
      });
    }
  }
}

}  // namespace mqdz::cli
