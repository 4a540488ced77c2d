#pragma once

// The host's side of the bridge: the table of bound methods, the decoding of a call's
// arguments into the method's parameters, and the dispatch of one call.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/translate.h"
#include "host/bridge_values.h"

namespace mqdz {

// Runs with the call's arguments (a JSON array) and answers the result's JSON or the failure
// text that the page sees.
using MethodHandler = std::function<Expected<Json>(const Json& args)>;

// Where a method runs: on a thread of the call's own, or on the main (window) thread for the
// services that touch the window.
enum class RunOn { callThread, mainThread };

struct Method {
  MethodHandler handler;
  RunOn runOn = RunOn::callThread;
};

using MethodTable = std::map<std::string, Method, std::less<>>;

// Settles one call with the reply text; called exactly once, from any thread.
using Reply = std::function<void(std::string reply)>;

// Runs a task on the main thread later; callable from any thread.
using PostToMain = std::function<void(std::function<void()>)>;

// The reply text the page receives: {"ok":true,"result":...} or {"ok":false,"error":"..."}.
std::string encodeReply(const Expected<Json>& outcome);

// Handles one message {method, args} from the page. Returns at once: parsing, decoding and
// the method itself run on a new thread per call (calls never wait for each other), except a
// main-thread method, which that thread posts to the main thread. `reply` is called once.
// The table is shared with running calls, which may outlive the caller. Any thread.
void dispatchCall(std::shared_ptr<const MethodTable> table, std::string message, Reply reply,
                  PostToMain postToMain);

namespace detail {

template <class T>
struct CallableTraits : CallableTraits<decltype(&T::operator())> {};

template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<Expected<T>> : std::true_type {};

template <class Tuple, std::size_t... I>
Expected<Tuple> decodeArgs(const Json& args, std::index_sequence<I...>) {
  Tuple values;
  std::string failure;
  [[maybe_unused]] auto one = [&](auto& slot, std::size_t index) {
    using T = std::decay_t<decltype(slot)>;
    auto value =
        decodeValue<T>(args[index], fillIn(_("第 %1 个参数"), {std::to_string(index + 1)}));
    if (!value) {
      failure = value.error();
      return false;
    }
    slot = std::move(*value);
    return true;
  };
  if constexpr (sizeof...(I) > 0) (one(std::get<I>(values), I) && ...);
  if (!failure.empty()) return fail(_("参数无效: ") + failure);
  return values;
}

}  // namespace detail

// Wraps a plain callable (a lambda with typed parameters, returning a value, Expected<T> or
// Status) as a handler: the arguments are decoded first, and a call whose arguments do not
// decode fails with "参数无效: ..." without running the callable.
template <class F>
MethodHandler bindMethod(F fn) {
  using Traits = detail::CallableTraits<F>;
  using Args = typename Traits::Args;
  constexpr std::size_t count = std::tuple_size_v<Args>;
  return [fn = std::move(fn)](const Json& args) -> Expected<Json> {
    if (args.size() != count) {
      return fail(fillIn(_("参数无效: 应有 %1 个参数，收到 %2 个"),
                         {std::to_string(count), std::to_string(args.size())}));
    }
    auto decoded = detail::decodeArgs<Args>(args, std::make_index_sequence<count>{});
    if (!decoded) return decoded.failure();
    auto result = std::apply(fn, std::move(*decoded));
    if constexpr (detail::IsExpected<decltype(result)>::value) {
      if (!result) return result.failure();
      return encodeValue(*result);
    } else {
      return encodeValue(result);
    }
  };
}

}  // namespace mqdz
