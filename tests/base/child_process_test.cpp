#include "base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace mqdz {
namespace {

struct Run {
  std::string out;
  int status = -1;
};

// Starts the child with its stdout on a pipe (plus `extra` descriptors), reads everything it
// writes and waits for it.
Run runChild(ChildOptions options) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  options.descriptors.push_back({fds[1], STDOUT_FILENO});
  const Expected<pid_t> pid = startChild(options);
  close(fds[1]);
  Run run;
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

ChildOptions shell(const std::string& script) {
  return {.program = "/bin/sh", .argv = {"sh", "-c", script}};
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
  const auto run = runChild(options);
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
  // Here 7 and 8 are two pipes; the child gets them the other way round. Placing one must not
  // overwrite the other before it is placed.
  ASSERT_EQ(fcntl(7, F_GETFD), -1);
  ASSERT_EQ(fcntl(8, F_GETFD), -1);
  int a[2];
  int b[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
  ASSERT_EQ(dup3(a[1], 7, O_CLOEXEC), 7);
  ASSERT_EQ(dup3(b[1], 8, O_CLOEXEC), 8);
  for (int fd : {a[1], b[1]}) close(fd);
  ChildOptions options = shell("echo for-a >&8; echo for-b >&7");
  options.descriptors = {{7, 8}, {8, 7}};
  const Expected<pid_t> pid = startChild(options);
  for (int fd : {7, 8}) close(fd);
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

  const auto run = runChild(
      {.program = "/bin/grep", .argv = {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}});

  sigaction(SIGPIPE, &oldPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(run.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(StartChild, GivesExactlyTheEnvironmentAndFolder) {
  setenv("MQDZ_CHILD_TEST_PARENT_ONLY", "1", 1);
  const auto env =
      runChild({.program = "/usr/bin/env", .argv = {"env"}, .environment = {"A=1", "B=two words"}});
  unsetenv("MQDZ_CHILD_TEST_PARENT_ONLY");
  EXPECT_EQ(env.out, "A=1\nB=two words\n");

  const auto pwd = runChild({.program = "/bin/pwd", .argv = {"pwd"}, .workingDir = "/usr/lib"});
  EXPECT_EQ(pwd.out, "/usr/lib\n");
  EXPECT_TRUE(WIFEXITED(pwd.status) && WEXITSTATUS(pwd.status) == 0);
}

TEST(StartChild, FailsWithTheSystemText) {
  struct Case {
    ChildOptions options;
    std::string error;
  };
  const Case cases[] = {
      {{.program = "/nonexistent/program", .argv = {"program"}}, "No such file or directory"},
      {{.program = "/bin/true", .argv = {"true"}, .workingDir = "/nonexistent"},
       "No such file or directory"},
      {{.program = "/etc/passwd", .argv = {"passwd"}}, "Permission denied"},
  };
  for (const Case& c : cases) {
    const Expected<pid_t> pid = startChild(c.options);
    ASSERT_FALSE(pid.ok()) << c.options.program;
    EXPECT_EQ(pid.error(), c.error) << c.options.program;
  }
}

}  // namespace
}  // namespace mqdz
