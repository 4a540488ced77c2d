/*
 * Performs one JSON exchange per call and maps each way it can end to a Status. requestJSON
 * serialises the body and checks method and address before it creates a curl handle, so bad input
 * fails without touching the network. During the transfer collectReply fills a buffer local to the
 * call; afterwards the status decides between serviceErrorText and decoding into the caller's
 * record.
 */
#include "clientlib/api_client.h"

#include <string>

#include "base/text.h"
#include "base/translate.h"
#include "clientlib/curl_handle.h"
#include "clientlib/url.h"

namespace mqdz::client {

namespace {

constexpr std::size_t kMaxReplyBytes = 2 * 1024 * 1024;

struct ReplyBuffer {
  std::string body;
  bool cut = false;  // more was sent than is read
};

// libcurl calls this for each piece of the body, and any return value other than the piece's
// length aborts the transfer. The body never grows past kMaxReplyBytes, so `room` can't wrap: with
// 2097000 bytes held it is 152, and a piece of 200 is cut to that.
std::size_t collectReply(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<ReplyBuffer*>(user);
  std::size_t length = size * count;
  std::size_t room = kMaxReplyBytes - reply->body.size();
  if (length > room) {
    reply->body.append(data, room);
    reply->cut = true;
    return 0;  // stops the transfer: the rest is never read
  }
  reply->body.append(data, length);
  return length;
}

// An HTTP method is a token (RFC 9110); anything else would corrupt the request line.
bool isValidMethod(std::string_view method) {
  if (method.empty()) return false;
  for (char c : method) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string requestAddress(std::string_view serverURL, std::string_view path) {
  while (!serverURL.empty() && serverURL.back() == '/') serverURL.remove_suffix(1);
  // The path is appended unchanged and must bring its own leading slash.
  return std::string(serverURL) + std::string(path);
}

}  // namespace

std::string serviceErrorText(long status, std::string_view body) {
  std::string_view trimmed = trimSpace(body);
  // The raw body is the fallback: it stays when the reply doesn't decode or its three fields are
  // blank.
  std::string text(trimmed);
  std::string msg, error, message;
  RecordRef fields{{"msg", &msg}, {"error", &error}, {"message", &message}};
  if (decodeRecord(body, fields)) {
    for (const std::string* candidate : {&msg, &error, &message}) {
      std::string_view value = trimSpace(*candidate);
      if (!value.empty()) {
        // The service answers in Chinese; its fixed texts are in this program's catalogue.
        text = translate(std::string(value).c_str());
        break;
      }
    }
  }
  if (text.empty()) text = _("服务返回状态码 ") + std::to_string(status);
  return text;
}

Status requestJSON(const APIClient& client, std::string_view method, std::string_view path,
                   const std::optional<nlohmann::ordered_json>& body,
                   const std::optional<RecordRef>& reply) {
  std::string payload;
  if (body) {
    try {
      // strict makes dump throw on invalid UTF-8 instead of altering the text.
      payload = body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const std::exception& e) {
      return fail(_("序列化请求失败: ") + jsonExceptionText(e));
    }
  }

  std::string address = requestAddress(client.config.serverURL, path);
  if (!isValidMethod(method)) return fail(_("创建请求失败: 无效的请求方法 ") + std::string(method));
  auto parts = parseUrl(address);
  if (!parts) return fail(_("创建请求失败: ") + parts.error());
  if (auto allowed = checkTransportAllowed(*parts); !allowed) {
    return fail(_("创建请求失败: ") + allowed.error());
  }
  CurlHandle handle = newCurlHandle();
  if (!handle) return fail(_("创建请求失败: 无法初始化 HTTP 客户端"));

  CURL* h = handle.get();
  // libcurl needs a terminated string, which a string_view doesn't promise.
  std::string methodText(method);
  // Starts out empty so that curlErrorText can tell whether libcurl left a message.
  char detail[CURL_ERROR_SIZE] = {};
  ReplyBuffer replyBuffer;
  // Only the one header the request needs: "Expect:" and an empty "Content-Type:" stop libcurl
  // adding its own.
  CurlList headers(curl_slist_append(nullptr, "Expect:"));
  // Appending returns the same list head, so ownership is released first; otherwise reset would
  // free the list it is being given.
  headers.reset(curl_slist_append(headers.release(),
                                  body ? "Content-Type: application/json" : "Content-Type:"));

  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(client.requestTimeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectReply);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &replyBuffer);
  // Methods that normally carry a body send an empty one, with its length, when there is none.
  bool sendsBody = body || methodText == "POST" || methodText == "PUT" || methodText == "PATCH";
  if (sendsBody) {
    // libcurl doesn't copy this data, so payload must stay alive and unchanged until the transfer
    // ends. The option also turns the request into a POST.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  }
  if (methodText == "HEAD") {
    // Naming HEAD as a custom request would leave libcurl waiting for a body that never comes.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (methodText != (sendsBody ? "POST" : "GET")) {
    // Needed only where the method differs from what libcurl would send by itself: PUT over POST,
    // or DELETE without a body over GET.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, methodText.c_str());
  }

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A reply cut at the limit is not a transfer failure: an overlong error page still reaches the
  // status check with the part that was read.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && replyBuffer.cut)) {
    // A status means the reply had begun: what failed was reading its body.
    if (status > 0) return fail(_("读取响应失败: ") + curlErrorText(code, detail));
    return fail(_("网络请求失败: ") + curlErrorText(code, detail));
  }

  // Redirects are not followed, since libcurl does so only on request, so a 3xx answer ends here
  // as a failure.
  if (status < 200 || status > 299) return fail(serviceErrorText(status, replyBuffer.body));
  // A blank 2xx body is a success that leaves the reply's targets untouched.
  if (!reply || trimSpace(replyBuffer.body).empty()) return okStatus();
  if (auto decoded = decodeRecord(replyBuffer.body, *reply); !decoded) {
    return fail(_("解析响应失败: ") + decoded.error());
  }
  return okStatus();
}

}  // namespace mqdz::client
