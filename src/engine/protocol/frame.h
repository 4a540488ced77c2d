#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"

namespace mqdz {

// One message between the pool and an engine: a 4-byte little-endian header length, the UTF-8
// JSON header, an 8-byte little-endian payload length, the payload bytes.
struct Frame {
  std::string header;
  Bytes payload;
};

// Lengths above these cannot come from a sane peer; the stream is then out of step and unusable.
inline constexpr std::uint32_t kMaxHeaderLength = 1u << 20;
inline constexpr std::uint64_t kMaxPayloadLength = std::uint64_t{2} << 30;

// Reads one whole frame from a blocking descriptor, retrying EINTR and short reads. Gives nullopt
// when the stream ends cleanly before a frame starts; fails on a read error, a stream that ends
// inside a frame or a length above the limits (nothing that large is allocated).
// Blocks the calling thread; the caller owns `fd` and must be its only reader.
Expected<std::optional<Frame>> readFrame(int fd);

// Writes one whole frame, retrying EINTR and short writes. A closed peer fails with EPIPE's text
// (the caller decides how SIGPIPE is kept away). Blocks the calling thread; the caller owns `fd`
// and must keep other writers out while this runs.
Status writeFrame(int fd, std::string_view header, ByteView payload);

}  // namespace mqdz
