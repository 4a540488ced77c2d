/*
 * startup stores the context before it opens the latch, so a caller released in ctx finds it
 * complete.
 */
#include "host/app.h"

#include <spdlog/spdlog.h>

#include "base/translate.h"

namespace mqdz {

void App::startup(Context ctx) {
  ctx_ = std::move(ctx);
  started_.count_down();
}

void App::shutdown() const {
  spdlog::info(_("应用退出"));
}

const Context& App::ctx() const {
  started_.wait();
  return ctx_;
}

}  // namespace mqdz
