#include "update_methods.h"

#include "clientlib/wish.h"
#include "update/update_check.h"
#include "update/update_task.h"

namespace mqdz {

void addUpdateMethods(MethodTable& table, std::shared_ptr<App> app,
                      std::shared_ptr<const client::APIClient> client) {
  table["CheckAppUpdate"] = {bindMethod([client]() -> Expected<Json> {
    auto result = update::CheckAppUpdate(*client);
    if (!result) return result.failure();
    return Json::parse(update::toJson(*result).dump());
  })};
  table["StartAppUpdate"] = {bindMethod([app](std::string url, std::string sha256) {
    const Context& ctx = app->ctx();
    update::UpdateHooks hooks;
    if (ctx.emit) {
      hooks.emit = [emit = ctx.emit](std::string name, nlohmann::json payload) {
        emit(name, payload);
      };
    }
    update::StartAppUpdate(std::move(hooks), std::move(url), std::move(sha256));
    return Unit{};
  })};
  table["SubmitWish"] = {bindMethod([client](std::string feature, std::string phone) {
    return client::SubmitWish(*client, feature, phone);
  })};
}

}  // namespace mqdz
