#include "host/update_methods.h"

#include <spdlog/spdlog.h>

#include "clientlib/wish.h"
#include "update/install.h"
#include "update/offered_update.h"
#include "update/replaceable.h"
#include "update/update_check.h"
#include "update/update_task.h"

namespace mqdz {

void addUpdateMethods(MethodTable& table, std::shared_ptr<App> app,
                      std::shared_ptr<const client::APIClient> client, std::string publicKey) {
  auto offered = std::make_shared<update::OfferedUpdate>();
  table["CheckAppUpdate"] = {bindMethod([client, offered]() -> Expected<Json> {
    auto result = update::checkAppUpdate(*client);
    if (!result) return result.failure();
    // Still asked, so the service sees this device; the offer is the package manager's to take.
    if (result->hasUpdate) {
      auto program = update::programPath();
      if (program && !update::programReplaceable(*program)) {
        spdlog::info("程序由软件包管理器安装，不提供更新 {}", result->latestVersion);
        *result = update::UpdateCheckResult{};
      }
    }
    offered->remember(*result);
    return Json::parse(update::toJson(*result).dump());
  })};
  table["StartAppUpdate"] = {
      bindMethod([app, offered, publicKey](std::string url, std::string sha256) -> Status {
        auto offer = offered->match(url, sha256);
        if (!offer) return offer.failure();
        const Context& ctx = app->ctx();
        update::UpdateHooks hooks;
        hooks.publicKey = publicKey;
        if (ctx.emit) {
          hooks.emit = [emit = ctx.emit](std::string name, nlohmann::json payload) {
            emit(name, payload);
          };
        }
        update::StartAppUpdate(std::move(hooks), std::move(url), std::move(sha256),
                               std::move(offer->signature));
        return okStatus();
      })};
  table["SubmitWish"] = {bindMethod([client](std::string feature, std::string phone) {
    return client::submitWish(*client, feature, phone);
  })};
}

}  // namespace mqdz
