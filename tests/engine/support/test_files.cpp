/*
 * Gives the engine tests their fixture paths, whole-file reads and writes, and a way to run a
 * program and collect its output. File errors throw, so a test stops there instead of going on
 * with empty data.
 */
#include "test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace mqdz::test {

std::filesystem::path fixturePath(const std::string& relative) {
  return std::filesystem::path(MQDZ_FIXTURES) / relative;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes readFixture(const std::string& relative) {
  return readFile(fixturePath(relative));
}

void writeFile(const std::filesystem::path& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A program that cannot be started exits with 127; one ended by a signal gives -1.
int runProgram(const std::vector<std::string>& argv, std::string* out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> args;
    // The pointers borrow from `argv`, and execvp needs the null entry behind them.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The read loop sees the end only when no write end is open, this one included.
  close(pipefd[1]);
  std::string collected;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) collected.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Waiting comes after reading: a child that fills the pipe would otherwise block and never exit.
  waitpid(pid, &status, 0);
  if (out) *out = collected;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mqdz::test
