/*
 * Turns an asynchronous engine request into a blocking call: a header is built and sent with the
 * payload, and the calling thread waits on a future until the reply handler fills it. The request
 * kinds share that path and differ in how they build the header and read the reply. Process
 * requests are also measured against the frame limits before anything is sent.
 */
#include "pool/engine_request.h"

#include <future>
#include <memory>

#include "base/translate.h"
#include "base/version_stamp.h"
#include "engine/protocol/frame.h"
#include "engine/protocol/protocol.h"

namespace mqdz {
namespace {

// `written`, when given, holds `payload` and is freed as soon as the frame is written.
Expected<EngineReply> exchange(EngineProcess& engine, nlohmann::json header, ByteView payload,
                               Bytes* written = nullptr) {
  // Shared with the handler, so that the promise outlives a set_value still returning on the
  // reader thread after this thread woke up.
  auto promise = std::make_shared<std::promise<Expected<EngineReply>>>();
  auto future = promise->get_future();
  engine.send(std::move(header), payload,
              [promise](Expected<EngineReply> reply) { promise->set_value(std::move(reply)); });
  // Swapping with a temporary gives the memory back, which clear() would not. From here on
  // `payload` may view freed memory, so nothing below may read it.
  if (written) Bytes().swap(*written);
  // Waits without a timeout, so the engine must call each handler exactly once. The local
  // `promise` is still alive here, so a handler dropped uncalled would block this thread for good.
  Expected<EngineReply> reply = future.get();
  // A failure at this level means that no reply came. A failure the engine reports itself arrives
  // inside a reply header and is read by the callers.
  if (!reply) return fail(_(kEngineCrashed) + reply.error());
  return reply;
}

constexpr std::uint64_t kMegabyte = 1 << 20;

}  // namespace

std::optional<std::string> frameRefusal(std::size_t headerLength, std::uint64_t payloadLength) {
  if (payloadLength > kMaxPayloadLength) {
    // Rounds up, so one byte over counts as a further megabyte: 5242881 bytes is 5 MB plus one
    // byte and is shown as 6.
    const std::uint64_t megabytes = (payloadLength + kMegabyte - 1) / kMegabyte;
    return fillIn(_("图片文件过大 (%1 MB)，超过压缩引擎可接收的 %2 MB 上限"),
                  {std::to_string(megabytes), std::to_string(kMaxPayloadLength / kMegabyte)});
  }
  // The task id the engine process adds takes at most 20 more digits.
  if (headerLength + 20 > kMaxHeaderLength) return _("文件名或处理参数过长，无法交给压缩引擎");
  return std::nullopt;
}

Status initEngineOn(EngineProcess& engine) {
  auto reply = exchange(engine, initRequestHeader(), {});
  if (!reply) return reply.failure();
  return readInitReply(reply->header, versionStamp());
}

// `written`: see exchange.
Expected<ProcessResult> process(EngineProcess& engine, const ImageFile& file, const ProcessOps& ops,
                                Size initialSize, Bytes* written) {
  nlohmann::json header = processRequestHeader(file, ops, initialSize);
  // Checked before exchange, so a refused request leaves the bytes in place even when the file was
  // handed over.
  if (auto refusal = frameRefusal(dumpHeader(header).size(), file.bytes.size())) {
    return fail(std::move(*refusal));
  }
  auto reply = exchange(engine, std::move(header), file.bytes, written);
  if (!reply) return reply.failure();
  return readProcessReply(reply->header, std::move(reply->payload));
}

Expected<ProcessResult> processOn(EngineProcess& engine, const ImageFile& file,
                                  const ProcessOps& ops, Size initialSize) {
  return process(engine, file, ops, initialSize, nullptr);
}

Expected<ProcessResult> processOn(EngineProcess& engine, ImageFile&& file, const ProcessOps& ops,
                                  Size initialSize) {
  // `file` has a name here and so binds as a const reference, while the pointer lets exchange
  // empty the same bytes. The other fields of the file stay as they were.
  return process(engine, file, ops, initialSize, &file.bytes);
}

Expected<ProcessResult> thumbnailOn(EngineProcess& engine, ImageFile&& file, int edge) {
  auto reply = exchange(engine, thumbnailRequestHeader(file, edge), file.bytes, &file.bytes);
  if (!reply) return reply.failure();
  return readProcessReply(reply->header, std::move(reply->payload));
}

}  // namespace mqdz
