/*
 * Plants each input as the saved device state file and loads it twice, checking that a usable,
 * stable id comes back. Initialisation prepares a scratch configuration folder once per process;
 * each run then rebuilds the subfolder inside it. Both loads share that folder, so the second sees
 * what the first left.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "clientlib/config.h"
#include "clientlib/state.h"
#include "fuzz_check.h"

namespace fs = std::filesystem;
using namespace mqdz;

namespace {

const client::ClientConfig& config() {
  static const client::ClientConfig value{"mqdz", "http://127.0.0.1:9", "mqdz", "1.0.0"};
  return value;
}

fs::path configHome() {
  // Computed once, so the path stays fixed; the process id keeps parallel fuzzers apart.
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("mqdz-state-fuzz-" + std::to_string(::getpid()));
  }();
  return folder;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fs::remove_all(configHome());
  fs::create_directories(configHome());
  // Set before any input runs, so the loader looks where the runs write.
  setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = configHome() / "mqdz" / "auth_state.json";
  // Also drops an earlier input's backup, which would fail the last comparison.
  fs::remove_all(configHome() / "mqdz");
  fs::create_directories(file.parent_path());
  {
    // The inner scope closes the stream, flushing the bytes before they are loaded.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  // Whatever the file holds, the program gets an id, and keeps getting the same one.
  const auto first = client::loadOrCreateDeviceState(config());
  FUZZ_CHECK(first.ok());
  FUZZ_CHECK(!first->deviceId.empty());
  const auto second = client::loadOrCreateDeviceState(config());
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(second->deviceId == first->deviceId);

  // A file that could not be read as a record is kept beside the new one.
  const fs::path backup = file.string() + ".bak";
  // A backup is optional, but it must still equal the input after the second load.
  if (fs::exists(backup)) FUZZ_CHECK(contentOf(backup) == std::string(fuzz::asText(data, size)));
  return 0;
}
