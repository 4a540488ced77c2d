#pragma once

// The real mqdz-service, started as a child process for a test.

#include <sys/types.h>

#include <string>
#include <vector>

namespace mqdz::test {

struct CommandResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs "mqdz-service <args>" to its end.
CommandResult runService(const std::vector<std::string>& args);

// "mqdz-service serve --port 0 --db <database> --files <files>" for the scope; its port is
// read from the first line of its output.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& database, const std::string& files);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace mqdz::test
