#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/image/image_file.h"
#include "engine/ops/process_ops.h"

namespace mqdz::test {

ImageFile fixtureImage(const std::string& fixture, std::string name, std::string mimeType);

// ops from JSON text, as the views send them.
ProcessOps opsOf(const char* json);

// Polls `done` until it holds; the limit only keeps a broken build from hanging the suite.
bool eventually(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(60));

// Sets an environment variable for the life of this object (children started meanwhile see it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace mqdz::test
