#include "engine/protocol/protocol.h"
#include "fuzz_check.h"

using namespace mqdz;
using nlohmann::json;

namespace {

void checkRequest(const json& header) {
  const auto request = readProcessRequest(header, Bytes{1, 2, 3});
  if (!request) {
    FUZZ_CHECK(request.error() == "消息缺少字段: file" ||
               request.error() == "消息缺少字段: file.name");
    return;
  }
  FUZZ_CHECK(request->initialSize.width >= 0 && request->initialSize.height >= 0);
  FUZZ_CHECK((request->file.bytes == Bytes{1, 2, 3}));

  // What the pool writes for a request, the engine reads back as the same request.
  const json sent = processRequestHeader(request->file, request->ops, request->initialSize);
  const auto reread = parseHeader(dumpHeader(sent));
  FUZZ_CHECK(reread.has_value());
  const auto back = readProcessRequest(*reread, Bytes{});
  FUZZ_CHECK(back.ok());
  FUZZ_CHECK(back->file.name == request->file.name);
  FUZZ_CHECK(back->file.mimeType == request->file.mimeType);
  FUZZ_CHECK(back->initialSize.width == request->initialSize.width);
  FUZZ_CHECK(back->initialSize.height == request->initialSize.height);
  FUZZ_CHECK(opsToJson(back->ops) == opsToJson(request->ops));
}

void checkReply(const json& header) {
  // Compared with the version the reply names, so that only its type decides.
  const auto named = header.is_object() ? header.find("version") : header.end();
  const auto init = readInitReply(
      header, named != header.end() && named->is_string() ? named->get<std::string>() : "");
  const auto reply = readProcessReply(header, Bytes{7});
  if (!reply) {
    FUZZ_CHECK(!reply.error().empty());
    return;
  }
  FUZZ_CHECK(init.ok());  // both accept exactly the "ok" type
  FUZZ_CHECK(reply->width >= 0 && reply->height >= 0);
  FUZZ_CHECK(reply->blob.name == reply->filename);
  FUZZ_CHECK((reply->blob.bytes == Bytes{7}));

  const json taskId = header.value("taskId", json());
  const auto again = readProcessReply(*parseHeader(dumpHeader(okReplyHeader(taskId, &*reply))), {});
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->width == reply->width && again->height == reply->height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto header = parseHeader(fuzz::asText(data, size));
  if (!header) return 0;
  FUZZ_CHECK(header->is_object());

  // A header the engine accepted keeps its meaning when written out again.
  const std::string dumped = dumpHeader(*header);
  const auto reparsed = parseHeader(dumped);
  FUZZ_CHECK(reparsed.has_value());
  FUZZ_CHECK(*reparsed == *header);

  if (const auto id = taskIdOf(*header)) FUZZ_CHECK(header->at("taskId").is_number_integer());
  checkRequest(*header);
  checkReply(*header);

  // Whatever the message text, an error reply carries it (or the fallback) back to the caller.
  const std::string message(fuzz::asText(data, size > 64 ? 64 : size));
  const auto error = readProcessReply(
      *parseHeader(dumpHeader(errorReplyHeader(header->value("taskId", json()), message))), {});
  FUZZ_CHECK(!error.ok());
  FUZZ_CHECK(!error.error().empty());
  return 0;
}
