/*
 * Builds and reads the JSON headers that a sender and the engine exchange, while image bytes stay
 * outside the JSON as a separate payload. A request header becomes text in dumpHeader and an
 * object again in parseHeader; readProcessRequest then joins it with its payload. The reply goes
 * back the same way and ends in readProcessReply or readInitReply, which turn an error header into
 * a Failure. The readers test a value's JSON type before converting it, so a malformed field gives
 * a default or a Failure instead of an exception. No state is shared between calls.
 */
#include "engine/protocol/protocol.h"

#include <cmath>
#include <limits>

#include "base/translate.h"
#include "engine/protocol/json_field.h"

namespace mqdz {
namespace {

using nlohmann::json;

std::string textOr(const json& value, std::string fallback) {
  return value.is_string() ? value.get<std::string>() : fallback;
}

// get<bool>() throws on any other type, so the type test has to come first; 1 and "true" count as
// false.
bool isTrue(const json& value) {
  return value.is_boolean() && value.get<bool>();
}

// Fractions are cut, so 99.9 gives 99 and 0.5 gives 0. Numeric text gives 0 here.
int sideOf(const json& value) {
  if (!value.is_number()) return 0;
  const double v = value.get<double>();
  if (!std::isfinite(v) || v <= 0) return 0;
  // Clamped before the cast, since converting a double outside int's range is undefined behaviour.
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(v);
}

Failure missingField(const char* name) {
  return fail(std::string(_("消息缺少字段: ")) + name);
}

}  // namespace

std::string dumpHeader(const json& header) {
  // The replace handler matters: with the default one, dump throws on invalid UTF-8.
  return header.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> parseHeader(std::string_view text) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, bad text comes back as a discarded value; valid JSON such as [1] is
  // turned away too.
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::optional<std::int64_t> taskIdOf(const json& header) {
  const json& id = jsonField(header, "taskId");
  // An unsigned number above int64 would wrap onto another task's id.
  if (id.is_number_unsigned() && id.get<std::uint64_t>() > std::uint64_t{INT64_MAX}) {
    return std::nullopt;
  }
  // is_number_integer also holds for unsigned values, hence the range test before it; 7.0 is a
  // float and gives nullopt.
  if (id.is_number_integer()) return id.get<std::int64_t>();
  return std::nullopt;
}

Size sizeFromJson(const json& size) {
  return Size{sideOf(jsonField(size, "width")), sideOf(jsonField(size, "height"))};
}

json initRequestHeader() {
  return {{"type", "init"}};
}

json processRequestHeader(const ImageFile& file, const ProcessOps& ops, Size initialSize) {
  return {{"type", "process"},
          {"file", {{"name", file.name}, {"mimeType", file.mimeType}}},
          {"ops", opsToJson(ops)},
          {"initialSize", {{"width", initialSize.width}, {"height", initialSize.height}}}};
}

json thumbnailRequestHeader(const ImageFile& file, int edge) {
  return {{"type", "thumbnail"},
          {"file", {{"name", file.name}, {"mimeType", file.mimeType}}},
          {"edge", edge}};
}

int thumbnailEdgeOf(const json& header) {
  const json& edge = jsonField(header, "edge");
  if (!edge.is_number_integer()) return kThumbnailEdge;
  const auto value = edge.get<std::int64_t>();
  // An unsigned value above int64 turns negative in the conversion and so falls back too, as do 0
  // and 1025.
  return value >= 1 && value <= 1024 ? static_cast<int>(value) : kThumbnailEdge;
}

Expected<ProcessRequest> readProcessRequest(const json& header, Bytes payload) {
  const json& file = jsonField(header, "file");
  if (!file.is_object()) return missingField("file");
  const json& name = jsonField(file, "name");
  if (!name.is_string()) return missingField("file.name");
  ProcessRequest request;
  request.taskId = jsonField(header, "taskId");
  request.file = ImageFile{name.get<std::string>(), textOr(jsonField(file, "mimeType"), ""),
                           std::move(payload)};
  request.ops = opsFromJson(jsonField(header, "ops"));
  request.initialSize = sizeFromJson(jsonField(header, "initialSize"));
  return request;
}

// A null `result` leaves "result" as JSON null, the form initReplyHeader builds on.
json okReplyHeader(const json& taskId, const ProcessResult* result) {
  json reply = {{"type", "ok"}, {"taskId", taskId}, {"result", nullptr}};
  if (result) {
    reply["result"] = {{"filename", result->filename},
                       {"mimeType", result->blob.mimeType},
                       {"width", result->width},
                       {"height", result->height}};
    // Only when it happened, so that every other reply stays as it was.
    if (result->scaled) reply["result"]["scaled"] = true;
  }
  return reply;
}

json initReplyHeader(const json& taskId, std::string_view version) {
  json reply = okReplyHeader(taskId, nullptr);
  reply["version"] = version;
  return reply;
}

json errorReplyHeader(const json& taskId, std::string_view message) {
  return {{"type", "error"}, {"taskId", taskId}, {"message", message}};
}

namespace {

Failure replyFailure(const json& header) {
  const std::string message = textOr(jsonField(header, "message"), "");
  return fail(message.empty() ? _(kProcessingFailed) : message);
}

}  // namespace

Expected<ProcessResult> readProcessReply(const json& header, Bytes payload) {
  if (textOr(jsonField(header, "type"), "") != "ok") return replyFailure(header);
  const json& result = jsonField(header, "result");
  const json& filename = jsonField(result, "filename");
  if (!filename.is_string()) return fail(_("引擎回复无效: 缺少 result.filename"));
  ProcessResult out;
  out.filename = filename.get<std::string>();
  // Named from out.filename so that blob.name and filename stay equal.
  out.blob = ImageFile{out.filename, textOr(jsonField(result, "mimeType"), ""), std::move(payload)};
  out.width = sideOf(jsonField(result, "width"));
  out.height = sideOf(jsonField(result, "height"));
  out.scaled = isTrue(jsonField(result, "scaled"));
  return out;
}

Status readInitReply(const json& header, std::string_view programVersion) {
  if (textOr(jsonField(header, "type"), "") != "ok") return replyFailure(header);
  const std::string version = textOr(jsonField(header, "version"), "");
  // The texts must match exactly; a missing or non-text version was read as empty text above.
  if (version != programVersion) {
    return fail(fillIn(_("压缩引擎版本不符: 引擎 %1，程序 %2"), {version, programVersion}));
  }
  return okStatus();
}

}  // namespace mqdz
