/*
 * Lets a test thread act as the main thread while calls are being answered. Each message goes to
 * the bridge with a callback for its reply and a poster for main-thread work; the waiting thread
 * then runs the posted tasks until the count of open replies is zero. One mutex guards the tasks,
 * the replies and that count.
 */
#include "main_loop.h"

#include <chrono>

namespace mqdz::testing {

PostToMain MainLoop::poster() {
  // Captures the shared state and not the loop, so a task posted late still finds a live queue.
  return [state = state_](std::function<void()> task) {
    std::lock_guard lock(state->mutex);
    state->tasks.push_back(std::move(task));
    state->wake.notify_all();
  };
}

std::optional<std::string> MainLoop::call(std::shared_ptr<const MethodTable> table,
                                          std::string text) {
  return callAll(std::move(table), {std::move(text)}).front();
}

std::vector<std::optional<std::string>> MainLoop::callAll(std::shared_ptr<const MethodTable> table,
                                                          std::vector<std::string> messages) {
  auto replies = std::make_shared<std::vector<std::optional<std::string>>>(messages.size());
  auto pending = std::make_shared<std::size_t>(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    dispatchCall(
        table, std::move(messages[i]),
        [state = state_, replies, pending, i](std::string reply) {
          // The index keeps the replies in the order sent, whichever finishes first.
          std::lock_guard lock(state->mutex);
          (*replies)[i] = std::move(reply);
          --*pending;
          state->wake.notify_all();
        },
        poster());
  }
  // Only a guard against a hang: a correct bridge answers in milliseconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::unique_lock lock(state_->mutex);
  while (*pending > 0) {
    if (!state_->tasks.empty()) {
      auto task = std::move(state_->tasks.front());
      state_->tasks.pop_front();
      // Released while the task runs, because a task may post another or deliver a reply, and both
      // take this mutex.
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (state_->wake.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  return *replies;
}

std::string message(const std::string& method, const Json& args) {
  return Json{{"method", method}, {"args", args}}.dump();
}

}  // namespace mqdz::testing
