#include "engine/pipeline/message_handler.h"

#include <exception>
#include <iostream>
#include <new>

#include "base/translate.h"
#include "base/version_stamp.h"
#include "engine/encode/png_encode.h"
#include "engine/pipeline/pipeline.h"
#include "engine/pipeline/thumbnail.h"
#include "engine/protocol/protocol.h"

namespace mqdz {
namespace {

using nlohmann::json;

// The request's type as JavaScript's String() writes it: text as it is, a missing field
// "undefined", null "null", numbers and booleans as written.
std::string typeText(const json& header) {
  const auto it = header.find("type");
  if (it == header.end()) return "undefined";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

Frame errorReply(const json& taskId, const std::string& message) {
  return Frame{
      dumpHeader(errorReplyHeader(taskId, message.empty() ? _(kProcessingFailed) : message)), {}};
}

Frame handleProcess(const json& header, Bytes payload, EngineCodecs& codecs) {
  const json taskId = header.value("taskId", json());
  auto request = readProcessRequest(header, std::move(payload));
  if (!request) return errorReply(taskId, request.error());
  // The pool sends "init" first; an engine driven by hand gets its codecs on the first task.
  if (Status ready = initEngine(codecs); !ready) return errorReply(taskId, ready.error());
  auto result = runPipeline(std::move(request->file), request->ops, request->initialSize, codecs);
  if (!result) return errorReply(taskId, result.error());
  Frame reply{dumpHeader(okReplyHeader(taskId, &*result)), {}};
  reply.payload = std::move(result->blob.bytes);
  return reply;
}

// Needs no codec set up beyond the decoders, so it runs without "init".
Frame handleThumbnail(const json& header, Bytes payload) {
  const json taskId = header.value("taskId", json());
  auto request = readProcessRequest(header, std::move(payload));
  if (!request) return errorReply(taskId, request.error());
  if (request->file.bytes.empty()) return errorReply(taskId, _("图片文件为空"));
  auto thumbnail = makeThumbnail(request->file.bytes, thumbnailEdgeOf(header));
  if (!thumbnail) return errorReply(taskId, thumbnail.error());
  auto png = encodeRgbaPng(thumbnail->pixels);
  if (!png) return errorReply(taskId, png.error());
  ProcessResult result{ImageFile{"", "image/png", std::move(png).value()}, "thumbnail.png",
                       thumbnail->shown.width, thumbnail->shown.height};
  Frame reply{dumpHeader(okReplyHeader(taskId, &result)), {}};
  reply.payload = std::move(result.blob.bytes);
  return reply;
}

Frame dispatch(const json& header, Bytes payload, EngineCodecs& codecs) {
  const json taskId = header.value("taskId", json());
  const auto type = header.find("type");
  if (type != header.end() && *type == "init") {
    if (Status s = initEngine(codecs); !s) return errorReply(taskId, s.error());
    return Frame{dumpHeader(initReplyHeader(taskId, versionStamp())), {}};
  }
  if (type != header.end() && *type == "process") {
    return handleProcess(header, std::move(payload), codecs);
  }
  if (type != header.end() && *type == "thumbnail")
    return handleThumbnail(header, std::move(payload));
  return errorReply(taskId, _(kUnknownMessageType) + typeText(header));
}

}  // namespace

Frame handleMessage(Frame request, EngineCodecs& codecs) {
  const auto header = parseHeader(request.header);
  if (!header) return errorReply(json(), _("消息头不是有效的 JSON 对象"));
  // Every request names the language of its texts (none: Chinese), so a switch in the window
  // applies from its next request on.
  const auto language = header->find("language");
  useLanguage(language != header->end() && language->is_string() &&
                      *language == languageCode(Language::English)
                  ? Language::English
                  : Language::Chinese);
  try {
    return dispatch(*header, std::move(request.payload), codecs);
  } catch (const std::bad_alloc&) {
    return errorReply(header->value("taskId", json()), _("内存不足"));
  } catch (const std::exception& e) {
    // Codec wrappers report failures as values; an exception here is a bug worth a log line.
    std::cerr << "mqdz-engine: " << e.what() << '\n';
    return errorReply(header->value("taskId", json()), _(kProcessingFailed));
  }
}

}  // namespace mqdz
