/*
 * Starts the service binary as a child process for the tests. runService waits for it to end and
 * collects both output streams and the exit status; ServiceProcess leaves it serving, learns its
 * port from the first line it prints, and stops it in the destructor. Both build on spawnService,
 * whose caller owns the returned descriptors and must reap the pid.
 */
#include "support/service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

// Where the child's standard error goes: a pipe, or the file at errorsPath.
Child spawnService(const std::vector<std::string>& args, bool keepErrors,
                   const std::string& errorsPath = "/dev/null") {
  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 do not
  // carry the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (keepErrors) {
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    // Its request log is not needed, and a closed pipe would make its writes fail.
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
  }
  std::vector<std::string> words{MQDZ_SERVICE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into words, which must therefore be complete by now and outlive the
  // posix_spawn call.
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

// Reads until every write end is closed, which is why spawnService closes the parent's copies.
// Takes over fd and closes it.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// A port nothing listens on right now.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so bind sees port 0 and the kernel picks one, which getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

CommandResult runService(const std::vector<std::string>& args) {
  Child child = spawnService(args, true);
  CommandResult result;
  // Both pipes are drained at once. Read one after the other, a child filling the second would
  // block while this side waited for the first to end.
  std::thread errReader([&] { result.err = readAll(child.err); });
  result.out = readAll(child.out);
  errReader.join();
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // -1 stands for a child ended by a signal.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ServiceProcess::ServiceProcess(const std::string& database, const std::string& files,
                               const std::string& logPath) {
  std::string line;
  // freePort has already released its port, so another process may take it before the child does.
  // An attempt without a usable port line is stopped, reaped and repeated on a new port.
  for (int attempt = 0; attempt < 5 && port_ <= 0; ++attempt) {
    const std::string port = std::to_string(freePort());
    Child child = spawnService({"serve", "--port", port, "--public-url", "http://127.0.0.1:" + port,
                                "--db", database, "--files", files},
                               false, logPath);
    pid_ = child.pid;
    ::close(child.err);
    line.clear();
    char c = 0;
    while (::read(child.out, &c, 1) == 1 && c != '\n') line += c;
    ::close(child.out);
    try {
      // Throws on an empty line, which is what a child that exits before printing leaves.
      port_ = std::stoi(line);
    } catch (const std::exception&) {
      port_ = 0;
    }
    if (port_ <= 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  if (port_ <= 0) throw std::runtime_error("mqdz-service did not report a port: '" + line + "'");
}

ServiceProcess::~ServiceProcess() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace mqdz::test
