#pragma once

#include <string_view>

#include "base/expected.h"
#include "vendor_service/store.h"

namespace mqdz::service {

// Validates a wish body {"deviceId", "productCode", "feature", "phone"?} and returns the row
// to store (trimmed feature and phone, creation time now). Failures are the reply's "msg":
// "期望功能至少需要10个字", "期望功能不能超过2000个字", "联系电话格式不正确", and the field
// texts of request_fields. Pure apart from the clock; any thread.
Expected<Wish> parseWishRequest(std::string_view body, std::string_view product);

}  // namespace mqdz::service
