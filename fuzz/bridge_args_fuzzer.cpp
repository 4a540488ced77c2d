#include <spdlog/spdlog.h>

#include <future>
#include <map>
#include <stdexcept>

#include "engine/protocol/protocol.h"
#include "fuzz_check.h"
#include "host/bridge.h"
#include "host/pool_methods.h"

using namespace mqdz;

namespace {

using Checker = std::function<void(const Json& result)>;

struct Setup {
  std::shared_ptr<MethodTable> table = std::make_shared<MethodTable>();
  std::map<std::string, Checker, std::less<>> checks;

  // A method that hands back what the bridge decoded for it; the check decodes that answer
  // again as the same type, which must give the same JSON (nothing half-decoded gets through).
  template <class T>
  void echo(const std::string& name) {
    (*table)[name] = {bindMethod([](T value) { return value; })};
    checks[name] = [](const Json& result) {
      const auto again = decodeValue<T>(result, "结果");
      FUZZ_CHECK(again.ok());
      FUZZ_CHECK(encodeValue(*again) == result);
    };
  }

  Setup() {
    echo<std::string>("Text");
    echo<bool>("Flag");
    echo<int>("Int");
    echo<std::int64_t>("Wide");
    echo<double>("Real");
    echo<Bytes>("Blob");
    echo<std::vector<std::string>>("List");
    echo<std::vector<std::vector<std::int64_t>>>("Nested");
    echo<WireImageFile>("File");
    // ProcessImage's parameters as the host declares them, read with the protocol's own rules;
    // only the pool itself is left out.
    (*table)["ProcessImage"] = {bindMethod(
        [](WireImageFile file, Json ops, Json initialSize) -> Expected<WireProcessResult> {
          const ProcessOps read = opsFromJson(ops);
          const Size size = sizeFromJson(initialSize);
          if (size.width < 0 || size.height < 0) return fail("负尺寸");
          if (file.ref < 0) return fail("负引用");
          const auto bytes = static_cast<std::int64_t>(read.compress ? file.content.size() : 0);
          return WireProcessResult{file.name,  file.mimeType,
                                   size.width, size.height,
                                   bytes,      "app://mqdz/loaded/" + std::to_string(file.ref)};
        })};
    checks["ProcessImage"] = [](const Json& result) {
      const auto again = decodeValue<WireProcessResult>(result, "结果");
      FUZZ_CHECK(again.ok());
      FUZZ_CHECK(again->width >= 0 && again->height >= 0 && again->size >= 0);
      FUZZ_CHECK(again->url.starts_with("app://mqdz/loaded/"));
    };
    (*table)["OnMain"] = {bindMethod([](std::string a, int b) { return a + std::to_string(b); }),
                          RunOn::mainThread};
    (*table)["Throws"] = {
        bindMethod([](std::string what) -> Status { throw std::runtime_error(what); })};
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  return 0;
}

// Fulfils its promise when destroyed: the call's thread destroys the reply callback, and with it
// this, only after everything it made for the reply is gone.
struct Finished {
  std::promise<void> done;
  ~Finished() { done.set_value(); }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::promise<std::string> settled;
  auto answer = settled.get_future();
  auto finished = std::make_shared<Finished>();
  auto threadDone = finished->done.get_future();
  int replies = 0;
  dispatchCall(
      setup().table, std::string(fuzz::asText(data, size)),
      [&, finished = std::move(finished)](std::string reply) {
        ++replies;
        settled.set_value(std::move(reply));
      },
      [](std::function<void()> task) { task(); });
  const std::string reply = answer.get();
  // The leak check runs when this returns; the call's thread must have let go of its temporaries.
  threadDone.get();
  FUZZ_CHECK(replies == 1);

  // The page always gets a JSON object that settles its promise one way or the other.
  const Json parsed = Json::parse(reply, nullptr, false);
  FUZZ_CHECK(parsed.is_object());
  FUZZ_CHECK(parsed.contains("ok") && parsed["ok"].is_boolean());
  if (!parsed["ok"].get<bool>()) {
    FUZZ_CHECK(parsed.contains("error") && parsed["error"].is_string());
    FUZZ_CHECK(!parsed["error"].get<std::string>().empty());
    return 0;
  }
  FUZZ_CHECK(parsed.contains("result"));
  const Json call = Json::parse(fuzz::asText(data, size), nullptr, false);
  const std::string method = call.at("method").get<std::string>();
  FUZZ_CHECK(method != "Throws");
  if (const auto check = setup().checks.find(method); check != setup().checks.end()) {
    check->second(parsed["result"]);
  }
  return 0;
}
