#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mqdz::cli {

// The workspace's format classes: "gif", "svg", "png", everything else "jpg".
std::string formatClassOf(std::string_view name);

// How many files of a class are in work at once: 2 JPEG, 2 PNG, 1 GIF, 2 SVG.
std::size_t formatLimit(std::string_view formatClass);

// The order in which files join their class's queue, given their `sizes` in bytes: the largest
// first, equal sizes in input order. Largest first keeps both engines busy to the end instead of
// leaving one to finish a big photo alone. Pure function.
std::vector<std::size_t> startOrder(const std::vector<std::uintmax_t>& sizes);

// Calls work(i) for every name, on worker threads, at most formatLimit + 1 of each class at once
// and the classes independent of one another; files of one class start in startOrder(sizes).
// Returns when all calls have returned. `work` must be safe to call from several threads and must
// not throw.
void runByFormatClass(const std::vector<std::string>& names,
                      const std::vector<std::uintmax_t>& sizes,
                      const std::function<void(std::size_t)>& work);

}  // namespace mqdz::cli
