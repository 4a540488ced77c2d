#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "engine/protocol/frame.h"
#include "fuzz_check.h"

using namespace mqdz;

namespace {

// A descriptor that reads back exactly the given bytes, as the engine's stdin would deliver them.
int streamOf(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("frames", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

std::vector<std::uint8_t> contentOf(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  FUZZ_CHECK(size >= 0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  FUZZ_CHECK(::pread(fd, bytes.data(), bytes.size(), 0) == size);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int in = streamOf(data, size);
  const int copy = memfd_create("copy", MFD_CLOEXEC);
  FUZZ_CHECK(copy >= 0);
  off_t consumed = 0;
  for (;;) {
    auto frame = readFrame(in);
    if (!frame) {
      FUZZ_CHECK(!frame.error().empty());
      break;
    }
    if (!*frame) {
      FUZZ_CHECK(static_cast<std::size_t>(consumed) == size);  // ends only between frames
      break;
    }
    FUZZ_CHECK((*frame)->header.size() <= kMaxHeaderLength);
    FUZZ_CHECK(writeFrame(copy, (*frame)->header, (*frame)->payload).ok());
    consumed = ::lseek(in, 0, SEEK_CUR);
  }
  // Every whole frame read, written again, gives back the bytes it was read from.
  const auto written = contentOf(copy);
  FUZZ_CHECK(written.size() == static_cast<std::size_t>(consumed));
  FUZZ_CHECK(std::equal(written.begin(), written.end(), data));
  ::close(copy);
  ::close(in);
  return 0;
}
