/*
 * Trims and checks a wish and posts it as JSON under a device id, which submitWish obtains from
 * the stored device state.
 */
#include "clientlib/wish.h"

#include <string>

#include "base/text.h"
#include "base/translate.h"
#include "clientlib/state.h"

namespace mqdz::client {

Status sendWish(const APIClient& client, std::string_view deviceId, std::string_view wish,
                std::string_view phone) {
  std::string_view feature = trimSpace(wish);
  // Counted after trimming and in code points, so padding does not help, and ten Chinese
  // characters pass although they fill 30 bytes.
  if (countCodePoints(feature) < 10) return fail(_("期望功能至少需要10个字"));
  std::string_view contact = trimSpace(phone);

  nlohmann::ordered_json body;
  body["deviceId"] = std::string(deviceId);
  body["productCode"] = client.config.productCode;
  body["feature"] = std::string(feature);
  if (!contact.empty()) body["phone"] = std::string(contact);
  return requestJSON(client, "POST", "/api/v1/wish/submit", body, std::nullopt);
}

Status submitWish(const APIClient& client, std::string_view wish, std::string_view phone) {
  // Runs before sendWish checks the length, so even a wish that is too short can create the state
  // file.
  auto state = loadOrCreateDeviceState(client.config);
  if (!state) return fail(std::string(_(kDeviceStateLoadFailed)) + ": " + state.error());
  return sendWish(client, state->deviceId, wish, phone);
}

}  // namespace mqdz::client
