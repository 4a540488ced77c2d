#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected.h"
#include "base/translate.h"
#include "engine/image/image_file.h"
#include "engine/image/pixels.h"
#include "engine/ops/process_ops.h"
#include "engine/protocol/ops_json.h"

namespace mqdz {

// Message headers of the engine protocol. The image bytes travel as the frame's payload, never
// inside the JSON. All functions here are pure and safe on any thread.

// A "process" request as the engine reads it. `taskId` is kept as sent so the reply copies it.
struct ProcessRequest {
  nlohmann::json taskId;
  ImageFile file;
  ProcessOps ops;
  Size initialSize;
};

// JSON text of a header; text that is not valid UTF-8 (a file name from a foreign file system)
// is written with U+FFFD instead of failing.
std::string dumpHeader(const nlohmann::json& header);
// The header as a JSON object, or nullopt when it is not JSON or not an object.
std::optional<nlohmann::json> parseHeader(std::string_view text);
// The task id when it is an integer.
std::optional<std::int64_t> taskIdOf(const nlohmann::json& header);

// {width, height}; a side that is missing, not a finite number or below 0 is 0.
Size sizeFromJson(const nlohmann::json& size);

// Request headers without `taskId`: the sender numbers them.
nlohmann::json initRequestHeader();
nlohmann::json processRequestHeader(const ImageFile& file, const ProcessOps& ops, Size initialSize);
// "thumbnail": the list's thumbnail of the payload's image, at most `edge` on its shorter side.
// Answered like "process": the result's width and height are the image's shown size, the payload
// a PNG of the thumbnail.
nlohmann::json thumbnailRequestHeader(const ImageFile& file, int edge);
inline constexpr int kThumbnailEdge = 88;
// The edge a "thumbnail" request asks for; kThumbnailEdge when missing or out of 1..1024.
int thumbnailEdgeOf(const nlohmann::json& header);
// Fails with "消息缺少字段: " + the field when `file` or its name is missing.
Expected<ProcessRequest> readProcessRequest(const nlohmann::json& header, Bytes payload);

// Reply headers; the payload of a "process" reply is result.blob.bytes. The result record carries
// filename, mimeType, width, height, and scaled (true) when the compress step scaled.
nlohmann::json okReplyHeader(const nlohmann::json& taskId, const ProcessResult* result);
// The "ok" answer to "init", carrying the engine's version stamp as "version".
nlohmann::json initReplyHeader(const nlohmann::json& taskId, std::string_view version);
nlohmann::json errorReplyHeader(const nlohmann::json& taskId, std::string_view message);

// The outcome a reply stands for: "ok" gives the result (taking the payload as its bytes), any
// other type fails with `message`, or with "处理失败" when that is empty or missing.
Expected<ProcessResult> readProcessReply(const nlohmann::json& header, Bytes payload);
// An "init" answered "ok" also fails, with "压缩引擎版本不符: 引擎 <its version>，程序 <ours>",
// when its "version" is not `programVersion`: an engine of another build may read the messages
// differently.
Status readInitReply(const nlohmann::json& header, std::string_view programVersion);

inline constexpr const char* kProcessingFailed = N_("处理失败");

}  // namespace mqdz
