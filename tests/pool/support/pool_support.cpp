/*
 * Turns fixture files and JSON text into the engine's input types, and lets a test wait for a
 * condition or change the environment for one scope.
 */
#include "pool_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "engine/protocol/protocol.h"

namespace mqdz::test {

ImageFile fixtureImage(const std::string& fixture, std::string name, std::string mimeType) {
  const auto path = std::filesystem::path(MQDZ_FIXTURES) / fixture;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return ImageFile{std::move(name), std::move(mimeType),
                   Bytes(std::istreambuf_iterator<char>(in), {})};
}

ProcessOps opsOf(const char* json) {
  return opsFromJson(nlohmann::json::parse(json));
}

// The condition is tested before the clock, so it runs at least once even with a zero limit.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// previous_ stays empty only if the variable was unset; one set to an empty string is kept as
// such, so the destructor knows whether to restore or unset.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) previous_ = old;
  setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace mqdz::test
