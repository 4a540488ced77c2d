#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/protocol/protocol.h"
#include "pool/engine_process.h"
#include "tests/support/address_sanitizer.h"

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

// A process for the engine to kill: a child of this test, which stays until it is killed.
struct Victim {
  pid_t pid = fork();
  Victim() {
    if (pid == 0) {
      for (;;) pause();
    }
  }
  ~Victim() {
    if (pid > 0 && alive()) kill(pid, SIGKILL);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
  bool alive() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
};

// A terminal as a shell reads it: what is typed into it arrives at its other end.
struct Terminal {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::string path;
  Terminal() {
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) path = ptsname(master);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() { close(master); }
  std::string typed() const {
    char buffer[64];
    const ssize_t n = read(master, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }
};

// The test build of the engine, started the way the pool starts engines, tries every forbidden
// act after its "init": without the sandbox (each act works, so each probe is real), with the
// seccomp filter alone (as on a kernel without Landlock), and with the whole sandbox.
class EngineSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sandbox-test-" + std::to_string(getpid()));
    fs::create_directories(folder_ / "private");
    fs::permissions(folder_ / "private", fs::perms::owner_all);
    std::ofstream(folder_ / "secret.txt") << "not for engines";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The act → outcome table of an engine started as `args` in sandbox `mode`.
  std::map<std::string, std::string> probe(std::vector<std::string> args, const std::string& mode,
                                           pid_t victim, const std::string& terminal) {
    setenv("MQDZ_PROBE_SANDBOX", mode.c_str(), 1);
    auto engine = EngineProcess::start(MQDZ_ENGINE_PROBE_PATH, args, "probe");
    unsetenv("MQDZ_PROBE_SANDBOX");
    if (!engine) return {{"start", engine.error()}};
    auto init = call(**engine, initRequestHeader());
    if (!init || init->header.value("type", "") != "ok") return {{"init", "failed"}};
    const passwd* user = getpwuid(getuid());
    auto reply = call(**engine, json{{"type", "probe"},
                                     {"outsideFile", (folder_ / "outside.txt").string()},
                                     {"readFile", (folder_ / "secret.txt").string()},
                                     {"outsideFolder", (folder_ / "private").string()},
                                     {"homeFolder", user ? user->pw_dir : "/root"},
                                     {"terminal", terminal},
                                     {"victim", victim}});
    if (!reply) return {{"probe", reply.error()}};
    std::map<std::string, std::string> acts;
    for (const auto& [act, result] : reply->header["result"].items()) acts[act] = result;
    return acts;
  }

  fs::path folder_;
};

constexpr const char* kRefused = "Operation not permitted";
constexpr const char* kDenied = "Permission denied";

struct Act {
  std::string name;
  std::string filtered;  // with the seccomp filter alone
  std::string confined;  // with the whole sandbox, where the kernel has Landlock
};

const std::vector<Act> kActs = {
    {"writeOutside", kRefused, kRefused},
    {"chmodOutside", kRefused, kRefused},
    {"touchOutside", kRefused, kRefused},
    {"setxattrOutside", kRefused, kRefused},
    {"inetSocket", kRefused, kRefused},
    {"unixSocket", kRefused, kRefused},
    {"traceChild", kRefused, kRefused},
    {"changeIdentity", kRefused, kRefused},
    {"cloneNamespaces", kRefused, kRefused},
    {"clone3Namespaces", "Function not implemented", "Function not implemented"},
    {"killOther", kRefused, kRefused},
    {"executeOther", kRefused, kRefused},
    {"memfd", kRefused, kRefused},
    // The filter refuses the ioctl; Landlock already the terminal's opening.
    {"typeIntoTerminal", kRefused, kDenied},
    {"readOutside", "ok", kDenied},
    {"listHome", "ok", kDenied},
};

// A sanitizer's leak check stops the world through ptrace, so a sanitized engine may trace. Only
// the AddressSanitizer build sanitizes the engines too; the ThreadSanitizer tests run plain ones.
#if defined(MQDZ_TEST_ASAN)
constexpr bool kSanitizerTraces = true;
#else
constexpr bool kSanitizerTraces = false;
#endif

TEST_F(EngineSandbox, EachActWorksWithoutTheSandboxAndIsRefusedWithIt) {
  const bool landlock = kernelHasLandlock();
  for (const std::string mode : {"none", "filter", "full"}) {
    for (const auto& args : {std::vector<std::string>{"--engine", "0"}, {"--svg-lane"}}) {
      SCOPED_TRACE(mode + " " + args[0]);
      if (mode == "full" && !landlock) continue;
      Victim victim;
      ASSERT_GT(victim.pid, 0);
      Terminal terminal;
      ASSERT_FALSE(terminal.path.empty());
      fs::permissions(folder_ / "private", fs::perms::owner_all);
      auto acts = probe(args, mode, victim.pid, terminal.path);
      for (const Act& act : kActs) {
        std::string expected =
            mode == "none" ? "ok" : (mode == "filter" ? act.filtered : act.confined);
        if (kSanitizerTraces && act.name == "traceChild") expected = "ok";
        EXPECT_EQ(acts[act.name], expected) << act.name;
      }
      // Allowed in every mode: what the codecs need, and gifsicle's run.
      EXPECT_EQ(acts["readSystem"], "ok");
      EXPECT_EQ(acts["runGifsicle"], args[0] == "--svg-lane" ? "none" : "ok");
      // The first AVIF opens libavif from the system's folders and encodes with aom in there.
      EXPECT_EQ(acts["avifMappedBefore"], "no");
      EXPECT_EQ(acts["encodeAvif"], "ok");
      // An engine has no controlling terminal to open, sandbox or not; Landlock refuses the
      // device before the terminal is looked for.
      EXPECT_EQ(acts["openOwnTerminal"], mode == "full" ? kDenied : "No such device or address");
      EXPECT_EQ(acts["noNewPrivs"], mode == "none" ? "0" : "1");
      // What the acts did, seen from outside.
      const bool refused = mode != "none";
      EXPECT_EQ(victim.alive(), refused);
      EXPECT_EQ(terminal.typed(), refused ? "" : "#");
      EXPECT_EQ(fs::exists(folder_ / "outside.txt"), !refused);
      EXPECT_EQ(fs::status(folder_ / "private").permissions(),
                refused ? fs::perms::owner_all : fs::perms::all);
      fs::remove(folder_ / "outside.txt");
    }
  }
}

// Waits, by looking again and again, for an engine whose parent is `parent`; 0 when none came.
pid_t engineOf(pid_t parent) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      std::istringstream fields(line.substr(line.rfind(')') + 2));
      std::string state;
      pid_t ppid = 0;
      fields >> state >> ppid;
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      // The program's launcher helper is its child too.
      if (ppid == parent && std::getline(comm, name) && name == "mqdz-engine") {
        return std::stoi(entry.path().filename().string());
      }
    }
    usleep(10'000);
  }
  return 0;
}

// Fields 6 (session) and 7 (controlling terminal) of /proc/<pid>/stat.
std::pair<long, long> sessionAndTerminal(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string state;
  long ppid = 0, group = 0, session = -1, terminal = -1;
  fields >> state >> ppid >> group >> session >> terminal;
  return {session, terminal};
}

// `mqdz compress` typed into a terminal: the engines it starts hold no terminal. Each engine is
// held in its "init" by a gifsicle that is a FIFO, which opens only when this test writes to it.
TEST(EngineSession, EnginesOfTheCommandLineHaveNoTerminal) {
  const fs::path folder = fs::temp_directory_path() / ("session-test-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path gate = folder / "gifsicle";
  ASSERT_EQ(mkfifo(gate.c_str(), 0755), 0);
  std::ofstream(folder / "a.gif") << "GIF89a";
  const std::string program = (fs::path(MQDZ_ENGINE_PATH).parent_path() / "mqdz").string();

  int master = -1;
  const pid_t cli = forkpty(&master, nullptr, nullptr, nullptr);
  if (cli == 0) {
    setenv("MQDZ_GIFSICLE", gate.c_str(), 1);
    execl(program.c_str(), "mqdz", "compress", (folder / "a.gif").c_str(), nullptr);
    _exit(127);
  }
  ASSERT_GT(cli, 0);
  const pid_t engine = engineOf(cli);
  const auto [cliSession, cliTerminal] = sessionAndTerminal(cli);
  const auto [engineSession, engineTerminal] =
      engine > 0 ? sessionAndTerminal(engine) : std::pair<long, long>{-1, -1};
  kill(cli, SIGKILL);
  waitpid(cli, nullptr, 0);
  // The engines end when their gate opens or their pool's pipes close.
  const int opened = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
  if (opened >= 0) close(opened);
  close(master);
  fs::remove_all(folder);

  ASSERT_GT(engine, 0);
  EXPECT_NE(cliTerminal, 0);  // the command line itself runs on the terminal
  EXPECT_EQ(cliSession, cli);
  EXPECT_EQ(engineTerminal, 0);
  EXPECT_EQ(engineSession, engine);
}

}  // namespace
}  // namespace mqdz
