#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz_check.h"
#include "update/extract_zip.h"

namespace fs = std::filesystem;

namespace {

// A private folder per fuzzing process; /dev/shm keeps the many small writes off the disk.
fs::path sandbox() {
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path made = base / ("mqdz-zip-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(made);
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = sandbox();
  const fs::path archive = root / "update.zip";
  // Deep enough that an entry climbing out by a few levels would still land inside the sandbox.
  const fs::path destination = root / "a" / "b" / "c" / "out";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
  }
  fs::create_directories(destination);

  // A small cap keeps each run quick and lets the fuzzer reach the cap too.
  const auto status =
      mqdz::update::extractZip(archive.string(), destination.string(), std::uint64_t{16} << 20);
  if (!status) FUZZ_CHECK(!status.error().empty());

  // Nothing is written outside the destination, and no link is ever made.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& p = entry.path();
    FUZZ_CHECK(!entry.is_symlink());
    if (p == archive) continue;
    const std::string text = p.string();
    const bool chain = p == root / "a" || p == root / "a" / "b" || p == root / "a" / "b" / "c";
    FUZZ_CHECK(chain || text.rfind(destination.string(), 0) == 0);
  }
  std::error_code ignored;
  fs::remove_all(root / "a", ignored);
  return 0;
}
