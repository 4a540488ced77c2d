/*
 * Checks a wish body field by field and stops at the first failure, so the client learns one
 * problem at a time. Limits apply first to the raw fields, then to the trimmed texts that go into
 * the row.
 */
#include "vendor_service/wish_intake.h"

#include <algorithm>

#include "base/text.h"
#include "base/translate.h"
#include "vendor_service/request_fields.h"

namespace mqdz::service {

namespace {

constexpr std::size_t kMaxFeature = 2000;
constexpr std::size_t kMaxPhone = 20;

// Counting bytes is enough, as only ASCII characters pass. An empty text passes too, since the
// phone is optional.
bool isPhoneText(std::string_view phone) {
  return phone.size() <= kMaxPhone && std::all_of(phone.begin(), phone.end(), [](char c) {
           return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ';
         });
}

}  // namespace

Expected<Wish> parseWishRequest(std::string_view body, std::string_view product) {
  auto json = parseObject(body);
  if (!json) return json.failure();
  auto deviceId = textField(*json, "deviceId", true, kMaxDeviceId);
  if (!deviceId) return deviceId.failure();
  auto productCode = textField(*json, "productCode", true, kMaxShortField);
  if (!productCode) return productCode.failure();
  if (*productCode != product) return fail(_("未知的产品: ") + *productCode);
  // Blanks around the wish do not count towards its limit, so the raw field gets room for them.
  auto feature = textField(*json, "feature", false, 2 * kMaxFeature);
  if (!feature) return feature.failure();
  auto phone = textField(*json, "phone", false, kMaxShortField);
  if (!phone) return phone.failure();

  std::string_view trimmedFeature = trimSpace(*feature);
  // Code points, not bytes: ten Chinese characters usually take 30 bytes in UTF-8 but count as 10.
  std::size_t length = countCodePoints(trimmedFeature);
  if (length < 10) return fail(_("期望功能至少需要10个字"));
  if (length > kMaxFeature) return fail(_("期望功能不能超过2000个字"));
  std::string_view trimmedPhone = trimSpace(*phone);
  if (!isPhoneText(trimmedPhone)) return fail(_("联系电话格式不正确"));
  // The 0 is an id not yet given; insertWish leaves it out and SQLite assigns one.
  return Wish{
      0, *deviceId, *productCode, std::string(trimmedFeature), std::string(trimmedPhone), utcNow()};
}

}  // namespace mqdz::service
