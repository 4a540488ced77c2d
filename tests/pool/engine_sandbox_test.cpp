#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "engine/protocol/protocol.h"
#include "engine/worker/sanitized.h"
#include "pool/engine_process.h"

namespace mqdz {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Expected<EngineReply> call(EngineProcess& engine, json header) {
  auto promise = std::make_shared<std::promise<Expected<EngineReply>>>();
  auto answer = promise->get_future();
  engine.send(std::move(header), {},
              [promise](Expected<EngineReply> reply) { promise->set_value(std::move(reply)); });
  return answer.get();
}

bool kernelHasLandlock() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) >= 1;
}

// The test build of the engine, started the way the pool starts engines, tries every forbidden
// act after its "init". Each is refused by the mechanism named in the test.
class EngineSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sandbox-test-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "secret.txt") << "not for engines";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The act → outcome table of an engine started as `args` asks for.
  std::map<std::string, std::string> probe(std::vector<std::string> args) {
    auto engine = EngineProcess::start(MQDZ_ENGINE_PROBE_PATH, args, "probe");
    if (!engine) return {{"start", engine.error()}};
    auto init = call(**engine, initRequestHeader());
    if (!init || init->header.value("type", "") != "ok") return {{"init", "failed"}};
    const passwd* user = getpwuid(getuid());
    auto reply = call(**engine, json{{"type", "probe"},
                                     {"outsideFile", (folder_ / "outside.txt").string()},
                                     {"readFile", (folder_ / "secret.txt").string()},
                                     {"homeFolder", user ? user->pw_dir : "/root"},
                                     {"childFile", (folder_ / "from_child.txt").string()}});
    if (!reply) return {{"probe", reply.error()}};
    std::map<std::string, std::string> acts;
    for (const auto& [act, result] : reply->header["result"].items()) acts[act] = result;
    return acts;
  }

  fs::path folder_;
};

TEST_F(EngineSandbox, RefusesSocketsTracingAndNewIdentitiesAndPassesThatOnToChildren) {
  for (const auto& args : {std::vector<std::string>{"--engine", "0"}, {"--svg-lane"}}) {
    auto acts = probe(args);
    std::map<std::string, std::string> expected = {
        {"inetSocket", "Operation not permitted"},
        {"unixSocket", "Operation not permitted"},
        {"traceChild", "Operation not permitted"},
        {"changeIdentity", "Operation not permitted"},
        {"noNewPrivs", "1"},
        {"readSystem", "ok"},
    };
#if defined(MQDZ_ENGINE_SANITIZED)
    // A sanitized engine keeps ptrace for the leak check at its exit.
    expected.erase("traceChild");
#endif
    for (const auto& [act, outcome] : expected) EXPECT_EQ(acts[act], outcome) << act;
    EXPECT_TRUE(acts["child"].starts_with("NoNewPrivs:\t1\nSeccomp:\t2\n")) << acts["child"];
  }
}

TEST_F(EngineSandbox, WritesOnlyIntoItsScratchFolderAndReadsNoUserFiles) {
  if (!kernelHasLandlock()) GTEST_SKIP() << "this kernel has no Landlock";
  auto acts = probe({"--engine", "0"});
  const std::map<std::string, std::string> expected = {
      {"writeScratch", "ok"},
      {"writeOutside", "Permission denied"},
      {"readOutside", "Permission denied"},
      {"listHome", "Permission denied"},
  };
  for (const auto& [act, outcome] : expected) EXPECT_EQ(acts[act], outcome) << act;
  EXPECT_TRUE(acts["child"].ends_with("refused\n")) << acts["child"];
  EXPECT_FALSE(fs::exists(folder_ / "outside.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "from_child.txt"));
}

}  // namespace
}  // namespace mqdz
