#include "support/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace mqdz::test {

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // read ends
  int err = -1;
};

Child spawnService(const std::vector<std::string>& args, bool keepErrors) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (keepErrors) {
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    // Its request log is not needed, and a closed pipe would make its writes fail.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<std::string> words{MQDZ_SERVICE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Child child;
  int error = posix_spawn(&child.pid, MQDZ_SERVICE_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (error != 0) throw std::runtime_error("cannot start " MQDZ_SERVICE_BINARY);
  child.out = out[0];
  child.err = err[0];
  return child;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

CommandResult runService(const std::vector<std::string>& args) {
  Child child = spawnService(args, true);
  CommandResult result;
  std::thread errReader([&] { result.err = readAll(child.err); });
  result.out = readAll(child.out);
  errReader.join();
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ServiceProcess::ServiceProcess(const std::string& database, const std::string& files) {
  Child child = spawnService({"serve", "--port", "0", "--db", database, "--files", files}, false);
  pid_ = child.pid;
  ::close(child.err);
  std::string line;
  char c = 0;
  while (::read(child.out, &c, 1) == 1 && c != '\n') line += c;
  ::close(child.out);
  try {
    port_ = std::stoi(line);
  } catch (const std::exception&) {
    port_ = 0;
  }
  if (port_ <= 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("mqdz-service did not report a port: '" + line + "'");
  }
}

ServiceProcess::~ServiceProcess() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace mqdz::test
