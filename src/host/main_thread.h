#pragma once

#include <functional>
#include <future>

#include "host/bridge.h"

namespace mqdz {

// Runs `fn` on the main thread and waits for its value. Call threads only: from the main
// thread itself this would wait forever. `fn` may start asynchronous work and settle later
// through the promise it is given.
template <class T>
T awaitOnMain(const PostToMain& post, const std::function<void(std::promise<T>&)>& fn) {
  std::promise<T> promise;
  auto future = promise.get_future();
  post([&] { fn(promise); });
  return future.get();
}

template <class T>
T runOnMain(const PostToMain& post, const std::function<T()>& fn) {
  return awaitOnMain<T>(post, [&](std::promise<T>& p) { p.set_value(fn()); });
}

}  // namespace mqdz
