#include "base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace mqdz {
namespace {

struct ChildRun {
  std::string out;
  int status = -1;
};

// Starts the child with its stdout on a pipe (plus `extra` descriptors), reads everything it
// writes and waits for it.
ChildRun runChild(ChildOptions options) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  options.descriptors.push_back({fds[1], STDOUT_FILENO});
  const Expected<pid_t> pid = startChild(options);
  close(fds[1]);
  ChildRun run;
  if (!pid) {
    close(fds[0]);
    ADD_FAILURE() << pid.error();
    return run;
  }
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  waitpid(*pid, &run.status, 0);
  return run;
}

ChildOptions command(const std::string& program, std::vector<std::string> argv) {
  ChildOptions options;
  options.program = program;
  options.argv = std::move(argv);
  return options;
}

ChildOptions shell(const std::string& script) {
  return command("/bin/sh", {"sh", "-c", script});
}

TEST(StartChild, HandsOverOnlyTheListedDescriptors) {
  // Opened without close-on-exec, as other code of a process may do.
  const int opened = open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int leaked = fcntl(opened, F_DUPFD, 20);  // clear of the numbers handed below
  close(opened);
  ASSERT_GE(leaked, 20);
  int handed[2];
  ASSERT_EQ(pipe2(handed, O_CLOEXEC), 0);
  const std::string script = "[ -e /proc/$$/fd/" + std::to_string(leaked) +
                             " ] && echo leaked; echo handed >&5; "
                             "readlink /proc/$$/fd/0 /proc/$$/fd/2";
  ChildOptions options = shell(script);
  options.descriptors.push_back({handed[1], 5});
  const ChildRun run = runChild(options);
  close(handed[1]);
  char buffer[64] = {};
  const ssize_t n = read(handed[0], buffer, sizeof buffer - 1);
  close(handed[0]);
  close(leaked);
  EXPECT_EQ(run.out, "/dev/null\n/dev/null\n");
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "handed\n");
  // The caller's descriptors keep their flags: the handed end is still close-on-exec here.
  EXPECT_EQ(fcntl(handed[0], F_GETFD), -1);
}

TEST(StartChild, DescriptorsMayTradePlaces) {
  // Two free numbers x < y (one digit, for the shell) get pipe a's and pipe b's write ends; the
  // child gets them the other way round. Placing one must not overwrite the other before it is
  // placed.
  int a[2];
  int b[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
  std::vector<int> free;
  for (int fd = 3; fd <= 9 && free.size() < 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) free.push_back(fd);
  }
  if (free.size() < 2) GTEST_SKIP() << "no two free descriptor numbers below 10 for the shell";
  const int x = free[0];
  const int y = free[1];
  ASSERT_EQ(dup3(a[1], x, O_CLOEXEC), x);
  ASSERT_EQ(dup3(b[1], y, O_CLOEXEC), y);
  for (int fd : {a[1], b[1]}) close(fd);
  ChildOptions options =
      shell("echo for-a >&" + std::to_string(y) + "; echo for-b >&" + std::to_string(x));
  options.descriptors = {{x, y}, {y, x}};
  const Expected<pid_t> pid = startChild(options);
  for (int fd : {x, y}) close(fd);
  ASSERT_TRUE(pid.ok()) << pid.error();
  int status = 0;
  waitpid(*pid, &status, 0);
  char fromA[16] = {};
  char fromB[16] = {};
  EXPECT_GT(read(a[0], fromA, sizeof fromA - 1), 0);
  EXPECT_GT(read(b[0], fromB, sizeof fromB - 1), 0);
  EXPECT_STREQ(fromA, "for-a\n");
  EXPECT_STREQ(fromB, "for-b\n");
  for (int fd : {a[0], b[0]}) close(fd);
}

TEST(StartChild, ResetsSignalMaskAndHandlers) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t old;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &oldPipe), 0);

  const ChildRun run =
      runChild(command("/bin/grep", {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}));

  sigaction(SIGPIPE, &oldPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // glibc leaves its two internal signals (32 and 33) ignored in every spawned child; the
  // ordinary signals 1 to 31 are what matters.
  ASSERT_EQ(run.out.substr(0, 24), "SigBlk:\t0000000000000000");
  const std::size_t ignored = run.out.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << run.out;
  EXPECT_EQ(std::stoull(run.out.substr(ignored + 8, 16), nullptr, 16) & 0x7FFFFFFFu, 0u) << run.out;
}

TEST(StartChild, GivesExactlyTheEnvironmentAndFolder) {
  setenv("MQDZ_CHILD_TEST_PARENT_ONLY", "1", 1);
  ChildOptions printEnvironment = command("/usr/bin/env", {"env"});
  printEnvironment.environment = {"A=1", "B=two words"};
  const ChildRun env = runChild(printEnvironment);
  unsetenv("MQDZ_CHILD_TEST_PARENT_ONLY");
  EXPECT_EQ(env.out, "A=1\nB=two words\n");

  ChildOptions printFolder = command("/bin/pwd", {"pwd"});
  printFolder.workingDir = "/usr/lib";
  const ChildRun pwd = runChild(printFolder);
  EXPECT_EQ(pwd.out, "/usr/lib\n");
  EXPECT_TRUE(WIFEXITED(pwd.status) && WEXITSTATUS(pwd.status) == 0);
}

// A child over its CPU time ends by SIGXCPU, which only the limit sends, and leaves no core.
TEST(StartChild, CpuLimitEndsTheChildBySigxcpuWithoutACore) {
  ChildOptions limits{.program = "/bin/sh",
                      .argv = {"sh", "-c", "ulimit -c; ulimit -t; ulimit -H -t"},
                      .cpuSeconds = 1};
  EXPECT_EQ(runChild(limits).out, "0\n1\n2\n");

  ChildOptions spin{
      .program = "/bin/sh", .argv = {"sh", "-c", "while :; do :; done"}, .cpuSeconds = 1};
  const ChildRun run = runChild(spin);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
  EXPECT_EQ(WTERMSIG(run.status), SIGXCPU);
}

TEST(StartChild, LeadsASessionOfItsOwnWhenAsked) {
  for (const bool newSession : {false, true}) {
    // Fields 6 (session) and 7 (controlling terminal) of the shell's stat, and its pid.
    ChildOptions options = shell("set -- $(cut -d')' -f2 /proc/$$/stat); echo $$ $4 $5");
    options.newSession = newSession;
    const ChildRun run = runChild(options);
    std::istringstream fields(run.out);
    long pid = 0, session = 0, terminal = -1;
    fields >> pid >> session >> terminal;
    ASSERT_GT(pid, 0) << run.out;
    EXPECT_EQ(session, newSession ? pid : getsid(0)) << newSession;
    if (newSession) {
      EXPECT_EQ(terminal, 0);
    }
  }
}

// The sandboxed engine may execute only a file it opened before: the descriptor is executed, not
// the path, and stays under its number.
TEST(StartChild, ExecutesAnOpenDescriptor) {
  const int opened = open("/bin/sh", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  const int program = fcntl(opened, F_DUPFD_CLOEXEC, 10);
  close(opened);
  ChildOptions options =
      command("/nonexistent/program",
              {"sh", "-c", "echo ran; readlink /proc/$$/fd/" + std::to_string(program)});
  options.programDescriptor = program;
  const ChildRun run = runChild(options);
  EXPECT_EQ(run.out, "ran\n/usr/bin/dash\n");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  // A number the child's own descriptors would take is refused.
  options.descriptors = {{-1, program}};
  const Expected<pid_t> refused = startChild(options);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid argument");
  close(program);
}

TEST(StartChild, FailsWithTheSystemText) {
  struct Case {
    const char* program;
    const char* workingDir;
    const char* error;
  };
  const Case cases[] = {
      {"/nonexistent/program", "", "No such file or directory"},
      {"/bin/true", "/nonexistent", "No such file or directory"},
      {"/etc/passwd", "", "Permission denied"},  // not executable
  };
  for (const Case& c : cases) {
    ChildOptions options = command(c.program, {"child"});
    options.workingDir = c.workingDir;
    const Expected<pid_t> pid = startChild(options);
    ASSERT_FALSE(pid.ok()) << c.program;
    EXPECT_EQ(pid.error(), c.error) << c.program;
  }
}

}  // namespace
}  // namespace mqdz
