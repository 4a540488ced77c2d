#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz {

// One reply of an engine: its header (a JSON object) and its payload.
struct EngineReply {
  nlohmann::json header;
  Bytes payload;
};

// Receives what an engine answered to one request, or the reason the engine died first.
using ReplyHandler = std::function<void(Expected<EngineReply>)>;

// The waiting callers of one engine by task id. Not locked itself: the owner keeps it under its
// own mutex and calls the handlers it takes out after letting go of that mutex.
class PendingTasks {
 public:
  void add(std::int64_t taskId, ReplyHandler handler) { waiting_[taskId] = std::move(handler); }

  // The handler waiting for `taskId`, removed; nothing for an id already answered or never sent.
  std::optional<ReplyHandler> take(std::int64_t taskId) {
    const auto it = waiting_.find(taskId);
    if (it == waiting_.end()) return std::nullopt;
    ReplyHandler handler = std::move(it->second);
    waiting_.erase(it);
    return handler;
  }

  std::vector<ReplyHandler> takeAll() {
    std::vector<ReplyHandler> all;
    for (auto& [id, handler] : waiting_) all.push_back(std::move(handler));
    waiting_.clear();
    return all;
  }

  std::size_t size() const { return waiting_.size(); }

 private:
  std::map<std::int64_t, ReplyHandler> waiting_;
};

}  // namespace mqdz
