#include "pool/engine_request.h"

#include <future>
#include <memory>

#include "engine/protocol/protocol.h"

namespace mqdz {
namespace {

Expected<EngineReply> exchange(EngineProcess& engine, nlohmann::json header, ByteView payload) {
  // Shared with the handler, so that the promise outlives a set_value still returning on the
  // reader thread after this thread woke up.
  auto promise = std::make_shared<std::promise<Expected<EngineReply>>>();
  auto future = promise->get_future();
  engine.send(std::move(header), payload,
              [promise](Expected<EngineReply> reply) { promise->set_value(std::move(reply)); });
  Expected<EngineReply> reply = future.get();
  if (!reply) return fail(kEngineCrashed + reply.error());
  return reply;
}

}  // namespace

Status initEngineOn(EngineProcess& engine) {
  auto reply = exchange(engine, initRequestHeader(), {});
  if (!reply) return reply.failure();
  return readInitReply(reply->header);
}

Expected<ProcessResult> processOn(EngineProcess& engine, const ImageFile& file,
                                  const ProcessOps& ops, Size initialSize) {
  auto reply = exchange(engine, processRequestHeader(file, ops, initialSize), file.bytes);
  if (!reply) return reply.failure();
  return readProcessReply(reply->header, std::move(reply->payload));
}

}  // namespace mqdz
