#pragma once

// An HTTP(S) server on a free loopback port, run on a thread of its own for the scope; for
// replies that a real service would never give.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace mqdz::test {

class LocalServer {
 public:
  // setup installs the handlers before the server starts listening.
  explicit LocalServer(const std::function<void(httplib::Server&)>& setup);
  // The same over TLS with a freshly made self-signed certificate for 127.0.0.1.
  static std::unique_ptr<LocalServer> withSelfSignedTls(
      const std::function<void(httplib::Server&)>& setup);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https for the TLS server).
  std::string url() const;
  // Stops listening now; later requests find the port closed.
  void stop();

 private:
  LocalServer(std::unique_ptr<httplib::Server> server, bool tls,
              const std::function<void(httplib::Server&)>& setup);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace mqdz::test
