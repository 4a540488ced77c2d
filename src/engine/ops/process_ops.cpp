/*
 * Turns the optional compress settings into plain integers within fixed limits, so a missing
 * record and a missing field end in the same default.
 */
#include "engine/ops/process_ops.h"

#include <algorithm>

namespace mqdz {
namespace {

std::optional<int> qualityOf(const ProcessOps& ops) {
  return ops.compress ? ops.compress->jpgQuality : std::nullopt;
}

}  // namespace

int compressQuality(const ProcessOps& ops) {
  const auto q = qualityOf(ops);
  // Zero is caught before the clamp, which would make it 1: 0 gives 70, -5 gives 1, 150 gives 100.
  return (!q || *q == 0) ? 70 : std::clamp(*q, 1, 100);
}

int surfaceQuality(const ProcessOps& ops) {
  // Unlike in compressQuality, a given 0 becomes 1 here, not 70.
  return std::clamp(qualityOf(ops).value_or(70), 1, 100);
}

int gifColorCount(const ProcessOps& ops) {
  const auto n = ops.compress ? ops.compress->gifColors : std::nullopt;
  return (!n || *n == 0) ? 256 : std::clamp(*n, 2, 256);
}

int pngMaxQuality(const ProcessOps& ops) {
  const auto q = ops.compress ? ops.compress->pngQuality : std::nullopt;
  return std::clamp(q.value_or(100), 0, 100);
}

int maxEdgeOf(const ProcessOps& ops) {
  const auto edge = ops.compress ? ops.compress->maxEdge : std::nullopt;
  return (!edge || *edge <= 0) ? 0 : std::clamp(*edge, kMaxEdgeLow, kMaxEdgeHigh);
}

}  // namespace mqdz
