#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/bridge.h"

namespace mqdz::testing {

// Plays the window's main thread for the bridge: tasks that call threads post run on the
// thread that waits for the replies (the test's own), one at a time.
class MainLoop {
 public:
  MainLoop() : owner_(std::this_thread::get_id()) {}

  PostToMain poster();

  // Dispatches one message and keeps the loop turning until its reply arrives. Returns
  // nothing when no reply came within the guard against hangs.
  std::optional<std::string> call(std::shared_ptr<const MethodTable> table, std::string message);

  // Dispatches several messages at once and waits for every reply, in the order sent.
  std::vector<std::optional<std::string>> callAll(std::shared_ptr<const MethodTable> table,
                                                  std::vector<std::string> messages);

  std::thread::id owner() const { return owner_; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
  };
  std::thread::id owner_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A call message as the page posts it.
std::string message(const std::string& method, const Json& args);

}  // namespace mqdz::testing
