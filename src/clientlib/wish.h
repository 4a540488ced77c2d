#pragma once

// The feature wish: the user's text and optional phone number sent to the service.

#include <string_view>

#include "base/expected.h"
#include "clientlib/api_client.h"

namespace mqdz::client {

// Sends "POST /api/v1/wish/submit" with {"deviceId", "productCode", "feature", "phone"}; the
// wish and phone are trimmed and "phone" is left out when empty. A wish of fewer than 10 code
// points fails with "期望功能至少需要10个字" and nothing is sent. Other failures are those of
// requestJSON. Blocks the calling thread for one request; any thread.
Status sendWish(const APIClient& client, std::string_view deviceId, std::string_view wish,
                std::string_view phone);

// The work of the host's bound method SubmitWish: loads or creates the device state (a failure
// gives "读取设备状态失败: …") and calls sendWish. Runs on the thread that serves the call.
Status submitWish(const APIClient& client, std::string_view wish, std::string_view phone);

}  // namespace mqdz::client
