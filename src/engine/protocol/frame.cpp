/*
 * Moves length-prefixed frames over a file descriptor. readFrame and writeFrame build on two loops
 * that carry on after interrupted or partial system calls, and both hold each length against its
 * limit before acting on it. The parts of a frame are read strictly in order, each length before
 * its data, so after a failure the position in the stream is no longer known to be a frame
 * boundary.
 */
#include "engine/protocol/frame.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/translate.h"

namespace mqdz {
namespace {

// How many bytes a partial read delivered before the stream ended or failed.
struct ReadOutcome {
  std::size_t got = 0;
  // The errno of a failed read. It stays 0 when the stream simply ended, which is how callers tell
  // the two apart.
  int error = 0;
};

ReadOutcome readFully(int fd, std::uint8_t* data, std::size_t size) {
  ReadOutcome outcome;
  while (outcome.got < size) {
    const ssize_t n = ::read(fd, data + outcome.got, size - outcome.got);
    // A signal arrived before any data was transferred, so the same read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome.error = errno;
      return outcome;
    }
    if (n == 0) return outcome;
    outcome.got += static_cast<std::size_t>(n);
  }
  return outcome;
}

Status writeFully(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string(_("写入消息失败: ")) + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  return okStatus();
}

// Call it only for a read that came up short; with no error recorded it reports an incomplete
// frame.
Failure readFailure(const ReadOutcome& outcome) {
  if (outcome.error != 0)
    return fail(std::string(_("读取消息失败: ")) + std::strerror(outcome.error));
  return fail(_("消息帧不完整"));
}

// Reads `size` bytes into `out`, growing it with the bytes that really arrive: a peer that lies
// about a length costs at most twice what it sent (and 64 KiB), never the claimed size zeroed.
// Doubling keeps the copies of a large buffer linear.
template <class Buffer>
Status readGrowing(int fd, Buffer& out, std::uint64_t size) {
  constexpr std::size_t kFirstStep = std::size_t{64} << 10;
  std::size_t received = 0;
  while (received < size) {
    // Each step is as large as all that came before, but at least 64 KiB and no more than what is
    // left. 200 KiB arrives in steps of 64, 64 and 72 KiB.
    const std::size_t step =
        std::min<std::uint64_t>(std::max(kFirstStep, received), size - received);
    out.resize(received + step);
    const ReadOutcome part =
        readFully(fd, reinterpret_cast<std::uint8_t*>(out.data()) + received, step);
    if (part.got < step) return readFailure(part);
    received += step;
  }
  return okStatus();
}

template <std::size_t N>
std::uint64_t littleEndian(const std::array<std::uint8_t, N>& bytes) {
  std::uint64_t value = 0;
  // Starts at the last byte, the most significant one: 2C 01 00 00 (hex) gives 0x12C, which is
  // 300.
  for (std::size_t i = N; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

template <std::size_t N>
void putLittleEndian(std::uint8_t* out, std::uint64_t value) {
  // Shifting instead of copying memory makes the bytes the same on machines of either byte order.
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Expected<std::optional<Frame>> readFrame(int fd) {
  std::array<std::uint8_t, 4> headerLength{};
  const ReadOutcome first = readFully(fd, headerLength.data(), headerLength.size());
  // Only an end before the first byte is a clean one. Two bytes of the length followed by the end
  // is a broken frame.
  if (first.got == 0 && first.error == 0) return std::optional<Frame>{};
  if (first.got < headerLength.size()) return readFailure(first);

  const std::uint64_t headerSize = littleEndian(headerLength);
  if (headerSize > kMaxHeaderLength) {
    return fail(_("消息头过长: ") + std::to_string(headerSize) + _(" 字节"));
  }
  Frame frame;
  if (Status s = readGrowing(fd, frame.header, headerSize); !s) return s.failure();

  std::array<std::uint8_t, 8> payloadLength{};
  const ReadOutcome length = readFully(fd, payloadLength.data(), payloadLength.size());
  if (length.got < payloadLength.size()) return readFailure(length);
  const std::uint64_t payloadSize = littleEndian(payloadLength);
  if (payloadSize > kMaxPayloadLength) {
    return fail(_("消息内容过长: ") + std::to_string(payloadSize) + _(" 字节"));
  }

  if (Status s = readGrowing(fd, frame.payload, payloadSize); !s) return s.failure();
  return std::optional<Frame>(std::move(frame));
}

Status writeFrame(int fd, std::string_view header, ByteView payload) {
  // Both limits are checked before anything is written, so a refused frame leaves the stream
  // untouched and usable.
  if (header.size() > kMaxHeaderLength) {
    return fail(_("消息头过长: ") + std::to_string(header.size()) + _(" 字节"));
  }
  if (payload.size() > kMaxPayloadLength) {
    return fail(_("消息内容过长: ") + std::to_string(payload.size()) + _(" 字节"));
  }
  // Lengths and header go out in one write so that a small frame is one system call.
  Bytes head(4 + header.size() + 8);
  putLittleEndian<4>(head.data(), header.size());
  std::memcpy(head.data() + 4, header.data(), header.size());
  // With a 10-byte header the buffer holds 22 bytes and the payload length starts at offset 14.
  putLittleEndian<8>(head.data() + 4 + header.size(), payload.size());
  if (Status s = writeFully(fd, head.data(), head.size()); !s) return s;
  // The payload is written from the caller's memory without a copy. An empty one makes no system
  // call.
  return writeFully(fd, payload.data(), payload.size());
}

}  // namespace mqdz
