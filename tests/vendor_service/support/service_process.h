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

// "mqdz-service serve --port <free port> --public-url http://127.0.0.1:<port> --db <database>
// --files <files>" for the scope, its request log written to logPath. The service needs its
// public address at start, so the port is chosen here; one taken meanwhile is tried again.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& database, const std::string& files,
                 const std::string& logPath = "/dev/null");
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
