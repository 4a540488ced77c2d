/*
 * Checks App through the version it answers, the context it hands out and the line it logs at
 * shutdown. The version test calls through a method table and MainLoop, as a page call would; the
 * other tests use App directly.
 */
#include "host/app.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>
#include <thread>

#include "host/app_methods.h"
#include "host/log.h"
#include "support/main_loop.h"

namespace mqdz {
namespace {

using testing::message;

// These tests never save settings.
std::shared_ptr<SettingsStore> unsavedSettings() {
  return std::make_shared<SettingsStore>(fail("no configuration folder here"));
}

std::shared_ptr<const MethodTable> methodsOf(std::shared_ptr<App> app) {
  MethodTable table;
  addAppMethods(table, std::move(app));
  return std::make_shared<const MethodTable>(std::move(table));
}

TEST(App, GetAppVersionAnswersTheVersionItWasMadeWith) {
  testing::MainLoop loop;
  auto table = methodsOf(std::make_shared<App>("26.09.081007", unsavedSettings()));
  EXPECT_EQ(loop.call(table, message("GetAppVersion", Json::array())),
            R"({"ok":true,"result":"26.09.081007"})");
}

TEST(App, ACallThatNeedsTheContextGetsTheOneStartupSet) {
  App app("1", unsavedSettings());
  std::string seen;
  // This thread may reach ctx() before startup has run, so the test passes in either order only if
  // ctx() waits for the context.
  std::thread early([&] { app.ctx().emit("app:test", Json{{"n", 1}}); });
  app.startup({.emit = [&](const std::string& name, const Json& payload) {
    seen = name + " " + payload.dump();
  }});
  early.join();
  EXPECT_EQ(seen, R"(app:test {"n":1})");
}

struct LogCase {
  const char* mqdzLog;
  bool shutdownLineShown;
};

class ShutdownLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ShutdownLog, IsAnInformationLineSeenOnlyWhenAskedFor) {
  std::ostringstream out;
  auto logger = std::make_shared<spdlog::logger>(
      "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger->set_level(logLevelFor(GetParam().mqdzLog));
  // The default logger belongs to the whole process, so the old one is kept and put back for later
  // tests.
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  App("1", unsavedSettings()).shutdown();
  spdlog::set_default_logger(previous);
  EXPECT_EQ(out.str().find("应用退出") != std::string::npos, GetParam().shutdownLineShown)
      << out.str();
}

// Even "debug" hides the line, although spdlog's own debug level would let information lines
// through, so logLevelFor must not simply pass level names on.
INSTANTIATE_TEST_SUITE_P(Levels, ShutdownLog,
                         ::testing::Values(LogCase{nullptr, false}, LogCase{"", false},
                                           LogCase{"error", false}, LogCase{"debug", false},
                                           LogCase{"info", true}));

}  // namespace
}  // namespace mqdz
