/*
 * Starts programs for the command-line tests and collects their exit status and output, together
 * with small helpers for files and folders. runCli hands the built mqdz program to runProgram,
 * which reads stdout and stderr through two pipes and parses stdout into JSON lines.
 * runCliOnTerminal uses a pseudo-terminal instead and returns the raw text unparsed. Both read all
 * output before they wait for the exit status, since a program blocked on a full pipe or terminal
 * would never exit.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace mqdz::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string. If
  // it fails, `path` stays empty.
  std::string pattern = (fs::temp_directory_path() / "mqdz-cli-XXXXXX").string();
  if (mkdtemp(pattern.data())) path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The overload with an error code does not throw on a failed removal; an exception leaving a
  // destructor would end the whole test program.
  fs::remove_all(path, ec);
}

namespace {

// Reads until every write end of the pipe is closed or an error occurs. It owns `fd` and closes
// it, so callers must not close it again.
std::string drain(int fd) {
  std::string collected;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    collected.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return collected;
}

// Inherited entries whose name also occurs in `extra` are dropped, not just followed by the new
// value, because a lookup usually finds the first of two equal names. With "LANG=C" in `extra`, an
// inherited "LANG=de_DE.UTF-8" disappears. An entry such as "LANG=" replaces its variable with an
// empty value.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) merged.push_back(entry);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

}  // namespace

CliRun runCli(const std::vector<std::string>& args, const fs::path& workingDir,
              const std::vector<std::string>& environment) {
  return runProgram(MQDZ_CLI_PATH, args, workingDir, environment);
}

CliRun runProgram(const fs::path& program, const std::vector<std::string>& args,
                  const fs::path& workingDir, const std::vector<std::string>& environment) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the started program; the copies made by dup2
  // below do not carry the flag and stay open as its stdout and stderr.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  std::vector<std::string> text{program.string()};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of `text`, which must not be changed or destroyed before
  // the spawn. The same holds for `envText` below.
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = mergedEnvironment(environment);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends before reading, or drain would never see the end of
  // the output. When the spawn failed, this also lets both reads finish at once.
  close(out[1]);
  close(err[1]);
  CliRun run;
  // stderr on its own thread, so that neither pipe can fill up and stall the program.
  std::thread errReader([&] { run.err = drain(err[0]); });
  run.out = drain(out[0]);
  errReader.join();
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // A line that is not JSON becomes a discarded value instead of an exception, so `lines` still
    // has one entry for each line printed.
    run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return run;
}

CliRun runCliOnTerminal(const std::vector<std::string>& args, const fs::path& workingDir,
                        unsigned short columns) {
  // Everything the child needs is made before the fork: it only changes folder and executes.
  std::vector<std::string> text{MQDZ_CLI_PATH};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string folder = workingDir.string();
  winsize size{};
  size.ws_row = 40;
  size.ws_col = columns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process. The caller sees status 127 when the folder or the program could not be used.
    _exit(127);
  }
  CliRun run;
  char buffer[4096];
  // Once the program and its engines have closed the terminal, reading fails with EIO.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Creates the missing parent folders, but throws if `to` already exists, since copy_file does not
// overwrite by default.
void copyFixture(const std::string& fixture, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(MQDZ_FIXTURES) / fixture, to);
}

// Unlike copyFixture, this creates no folders, so the parent must already exist. Binary mode
// writes the bytes unchanged, which lets tests pass whole images as text.
void writeText(const fs::path& to, const std::string& text) {
  std::ofstream(to, std::ios::binary) << text;
}

// A file that cannot be opened gives empty bytes and no error.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace mqdz::test
