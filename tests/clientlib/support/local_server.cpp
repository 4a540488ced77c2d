/*
 * Runs an httplib server on a loopback port in a background thread. Both ways of making one end in
 * the private constructor, which installs the handlers, binds and only then starts the thread, so
 * the port and URL are valid once construction is over. The thread and stop() share finished_,
 * which tells a server that has ended from one that is not running yet. The destructor goes
 * through stop(), so the thread is joined before the members it uses are destroyed.
 */
#include "support/local_server.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace mqdz::test {

namespace {

struct KeyAndCertificate {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  // Both functions accept null, so a half-filled pair is released too when makeSelfSigned throws.
  ~KeyAndCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

// A certificate nobody trusts, valid for a day.
void makeSelfSigned(KeyAndCertificate& out) {
  out.key = EVP_EC_gen("P-256");
  out.certificate = X509_new();
  if (out.key == nullptr || out.certificate == nullptr) throw std::runtime_error("openssl");
  // X.509 stores the version less one, so 2 means v3.
  X509_set_version(out.certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.certificate), 1);
  // Starting a minute in the past keeps a small clock difference from making the certificate not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(out.certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(out.certificate), 86400);
  X509_set_pubkey(out.certificate, out.key);
  X509_NAME* name = X509_get_subject_name(out.certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, and the key signs its own certificate. Signing comes
  // last because the signature covers the fields set above.
  X509_set_issuer_name(out.certificate, name);
  if (X509_sign(out.certificate, out.key, EVP_sha256()) == 0) throw std::runtime_error("sign");
}

}  // namespace

LocalServer::LocalServer(const std::function<void(httplib::Server&)>& setup)
    : LocalServer(std::make_unique<httplib::Server>(), false, setup) {}

std::unique_ptr<LocalServer> LocalServer::withSelfSignedTls(
    const std::function<void(httplib::Server&)>& setup) {
  KeyAndCertificate material;
  makeSelfSigned(material);
  // SSLServer copies what it needs into its own context.
  auto server = std::make_unique<httplib::SSLServer>(material.certificate, material.key);
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<LocalServer>(new LocalServer(std::move(server), true, setup));
}

LocalServer::LocalServer(std::unique_ptr<httplib::Server> server, bool tls,
                         const std::function<void(httplib::Server&)>& setup)
    : server_(std::move(server)), tls_(tls) {
  setup(*server_);
  port_ = server_->bind_to_any_port("127.0.0.1");
  // Thrown before the thread exists, so there is nothing to join.
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  // Bound already: connections wait in the backlog until the thread accepts them.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Also reached when listening fails at once, which ends the wait in stop().
    finished_ = true;
  });
}

LocalServer::~LocalServer() {
  stop();
}

void LocalServer::stop() {
  // False after the first stop, so the destructor may follow an explicit call.
  if (thread_.joinable()) {
    // stop() does nothing until the server runs, and it would then run for ever.
    while (!server_->is_running() && !finished_) std::this_thread::yield();
    server_->stop();
    thread_.join();
  }
}

std::string LocalServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace mqdz::test
