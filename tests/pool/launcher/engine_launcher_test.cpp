#include "pool/engine_launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace mqdz {
namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(STDOUT_FILENO, text.data(), text.size());
}

std::string statusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":"))
      return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return "";
}

// The role the launched children run: "report <status>" says what the child was given, waits for
// the end of its input and exits with <status>; "abort" and "segfault" end it by a signal.
int reportingRole(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "abort") std::abort();
  if (mode == "segfault") raise(SIGSEGV);
  for (int i = 0; i < argc; ++i) say(std::string("arg ") + argv[i]);
  for (char** entry = environ; *entry != nullptr; ++entry) say(std::string("env ") + *entry);
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds)) {
      say(std::string("fd ") + entry->d_name);
    }
  }
  closedir(fds);
  say("blocked " + statusField("SigBlk"));
  say("ignored " + statusField("SigIgn"));
  char cwd[4096];
  say(std::string("cwd ") + (getcwd(cwd, sizeof cwd) ? cwd : "?"));
  say("end");
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return argc > 2 ? std::atoi(argv[2]) : 0;
}

// main's own argv, which the launcher rewrites in each child for its command line.
std::vector<char*> mainArguments() {
  std::ifstream cmdline("/proc/self/cmdline");
  const std::string text((std::istreambuf_iterator<char>(cmdline)), {});
  std::vector<char*> argv;
  char* at = program_invocation_name;
  for (std::size_t i = 0; i < text.size(); i += std::strlen(at) + 1, at += std::strlen(at) + 1) {
    argv.push_back(at);
  }
  argv.push_back(nullptr);
  return argv;
}

std::unique_ptr<EngineLauncher> startLauncher() {
  static std::vector<char*> argv = mainArguments();
  auto launcher =
      EngineLauncher::start(&reportingRole, static_cast<int>(argv.size() - 1), argv.data());
  EXPECT_TRUE(launcher.ok()) << launcher.error();
  return launcher ? std::move(*launcher) : nullptr;
}

std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

std::string procText(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  return text;
}

TEST(EngineLauncher, AChildIsTheCallersOwnWithExactlyWhatItWasGiven) {
  // What this process has must not reach the child: an ignored signal, a blocked one, an open
  // descriptor without close-on-exec, its environment and working folder.
  signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  const int stray = open("/dev/null", O_RDONLY);
  setenv("MQDZ_NOT_HANDED", "1", 1);
  auto launcher = startLauncher();
  ASSERT_TRUE(launcher);

  test::TempDir folder;
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  auto pid = launcher->startChild({.program = "/nonexistent/not-executed",
                                   .argv = {"mqdz-engine", "report", "7"},
                                   .environment = {"MQDZ_LOG=debug", "TMPDIR=/tmp"},
                                   .descriptors = {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}},
                                   .workingDir = folder.path()});
  close(in[0]);
  close(out[1]);
  ASSERT_TRUE(pid.ok()) << pid.error();

  std::string report;
  char byte;
  while (!report.ends_with("end\n") && read(out[0], &byte, 1) == 1) report += byte;
  // Running: listed under its own command line and name, as this process's child.
  std::string cmdline = procText(*pid, "cmdline");
  while (!cmdline.empty() && cmdline.back() == '\0') cmdline.pop_back();
  EXPECT_EQ(cmdline, "mqdz-engine report 7");
  EXPECT_EQ(procText(*pid, "comm"), "mqdz-engine\n");
  const std::string stat = procText(*pid, "stat");
  EXPECT_EQ(std::atoi(stat.c_str() + stat.rfind(')') + 4), getpid()) << stat;

  close(in[1]);
  report += readAll(out[0]);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(*pid, &status, 0), *pid) << std::strerror(errno);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(report,
            "arg mqdz-engine\narg report\narg 7\n"
            "env MQDZ_LOG=debug\nenv TMPDIR=/tmp\n"
            "fd 0\nfd 1\nfd 2\n"
            "blocked 0000000000000000\nignored 0000000000000000\n"
            "cwd " +
                folder.path() + "\nend\n");
  close(stray);
}

// Field 6 of /proc/<pid>/stat.
pid_t sessionOf(pid_t pid) {
  const std::string stat = procText(pid, "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid = 0, group = 0, session = 0;
  fields >> state >> ppid >> group >> session;
  return static_cast<pid_t>(session);
}

TEST(EngineLauncher, AChildLeadsASessionOfItsOwnWhenAsked) {
  auto launcher = startLauncher();
  ASSERT_TRUE(launcher);
  for (const bool newSession : {false, true}) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    auto pid =
        launcher->startChild({.program = "",
                              .argv = {"mqdz-engine", "report", "0"},
                              .descriptors = {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}},
                              .newSession = newSession});
    close(in[0]);
    close(out[1]);
    ASSERT_TRUE(pid.ok()) << pid.error();
    std::string report;
    char byte;
    // Its report is written once it runs the role, past the point where it took its session.
    while (!report.ends_with("end\n") && read(out[0], &byte, 1) == 1) report += byte;
    EXPECT_EQ(sessionOf(*pid), newSession ? *pid : getsid(0)) << newSession;
    close(in[1]);
    readAll(out[0]);
    close(out[0]);
    ASSERT_EQ(waitpid(*pid, nullptr, 0), *pid);
  }
}

TEST(EngineLauncher, AChildEndedByASignalIsReportedSoAndTheLauncherGoesOn) {
  auto launcher = startLauncher();
  ASSERT_TRUE(launcher);
  struct Case {
    std::string mode;
    int signal;
  };
  for (const Case& c :
       {Case{"abort", SIGABRT}, Case{"segfault", SIGSEGV}, Case{"abort", SIGABRT}}) {
    auto pid = launcher->startChild({.program = "", .argv = {"mqdz-engine", c.mode}});
    ASSERT_TRUE(pid.ok()) << pid.error();
    int status = 0;
    ASSERT_EQ(waitpid(*pid, &status, 0), *pid) << c.mode;
    ASSERT_TRUE(WIFSIGNALED(status)) << c.mode << " " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.mode;
  }
  // Still serving: a child that exits by itself, given no environment at all.
  auto pid = launcher->startChild({.program = "", .argv = {"mqdz-engine", "report", "3"}});
  ASSERT_TRUE(pid.ok()) << pid.error();
  int status = 0;
  ASSERT_EQ(waitpid(*pid, &status, 0), *pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// This process's helper, found by the name it has taken once it served a request; 0 if none.
pid_t launcherHelper() {
  pid_t helper = 0;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    const std::string stat = pid > 0 ? procText(pid, "stat") : "";
    if (stat.find("(mqdz-launcher)") != std::string::npos &&
        std::atoi(stat.c_str() + stat.rfind(')') + 4) == getpid()) {
      helper = pid;
    }
  }
  closedir(proc);
  return helper;
}

TEST(EngineLauncher, ARequestItCannotServeFailsWithTheSystemsText) {
  auto launcher = startLauncher();
  ASSERT_TRUE(launcher);
  auto empty = launcher->startChild({.program = "", .argv = {}});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), std::strerror(EINVAL));
  auto huge =
      launcher->startChild({.program = "", .argv = {"mqdz-engine", std::string(100 * 1024, 'x')}});
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), std::strerror(E2BIG));

  // A helper that died answers nothing: each request fails at once, and it is not left a zombie.
  // (Found by its name, which it has taken once it served a request.)
  auto served = launcher->startChild({.program = "", .argv = {"mqdz-engine", "report", "0"}});
  ASSERT_TRUE(served.ok()) << served.error();
  ASSERT_EQ(waitpid(*served, nullptr, 0), *served);
  const pid_t helper = launcherHelper();
  ASSERT_GT(helper, 0);
  kill(helper, SIGKILL);
  for (int i = 0; i < 2; ++i) {
    auto gone = launcher->startChild({.program = "", .argv = {"mqdz-engine", "report", "0"}});
    ASSERT_FALSE(gone.ok());
    EXPECT_FALSE(gone.error().empty());
  }
  EXPECT_EQ(procText(helper, "stat"), "");
}

// Runs `options` through `start` and returns what the child wrote on stdout, once it has ended.
std::string outputOf(const EngineProcess::Starter& start, ChildOptions options) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "pipe: " + std::string(std::strerror(errno));
  options.descriptors = {{out[1], STDOUT_FILENO}};
  auto pid = start(options);
  close(out[1]);
  if (!pid) {
    close(out[0]);
    return "not started: " + pid.error();
  }
  std::string output = readAll(out[0]);
  close(out[0]);
  waitpid(*pid, nullptr, 0);
  return output;
}

TEST(EngineLauncher, TheEngineStarterForksThroughTheLauncherAndExecutesOtherwise) {
  // Forked, the child runs the role and reports its arguments; executed, echo prints them.
  const ChildOptions options{.program = "/bin/echo", .argv = {"mqdz-engine", "report", "0"}};
  const std::string forked = "arg mqdz-engine\narg report\narg 0\n";
  const std::string executed = "report 0\n";
  struct Case {
    const char* name;
    bool withLauncher;
    const char* otherEngine;  // MQDZ_ENGINE, unset when null
    bool helperDied;
    bool forks;
  };
  for (const Case& c : {
           Case{"launcher", true, nullptr, false, true},
           Case{"empty MQDZ_ENGINE", true, "", false, true},
           Case{"no launcher", false, nullptr, false, false},
           Case{"MQDZ_ENGINE names another program", true, "/bin/echo", false, false},
           Case{"the helper died", true, nullptr, true, false},
       }) {
    if (c.otherEngine != nullptr) setenv("MQDZ_ENGINE", c.otherEngine, 1);
    std::shared_ptr<EngineLauncher> launcher;
    if (c.withLauncher) launcher = startLauncher();
    const EngineProcess::Starter start = engineStarter(launcher);
    unsetenv("MQDZ_ENGINE");
    if (c.helperDied) {
      ASSERT_TRUE(outputOf(start, options).starts_with(forked)) << c.name;
      const pid_t helper = launcherHelper();
      ASSERT_GT(helper, 0) << c.name;
      kill(helper, SIGKILL);
    }
    const std::string output = outputOf(start, options);
    if (c.forks) {
      EXPECT_TRUE(output.starts_with(forked)) << c.name << ": " << output;
    } else {
      EXPECT_EQ(output, executed) << c.name;
    }
  }
}

}  // namespace
}  // namespace mqdz
