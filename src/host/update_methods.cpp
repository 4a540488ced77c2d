/*
 * Binds the page's update and wish calls to the service client. The check and start handlers hold
 * the same OfferedUpdate, so the address and hash the page sends must match what a check left
 * there before the update task starts.
 */
#include "host/update_methods.h"

#include "clientlib/wish.h"
#include "update/offered_update.h"
#include "update/update_check.h"
#include "update/update_task.h"

namespace mqdz {

void addUpdateMethods(MethodTable& table, std::shared_ptr<App> app,
                      std::shared_ptr<const client::APIClient> client, std::string publicKey) {
  auto offered = std::make_shared<update::OfferedUpdate>(publicKey);
  table["CheckAppUpdate"] = {bindMethod([client, offered]() -> Expected<Json> {
    auto result = offered->check(*client);
    if (!result) return result.failure();
    return Json::parse(update::toJson(*result).dump());
  })};
  table["StartAppUpdate"] = {
      bindMethod([app, client, offered, publicKey](std::string url, std::string sha256) -> Status {
        auto offer = offered->match(url, sha256);
        if (!offer) return offer.failure();
        const Context& ctx = app->ctx();
        update::UpdateHooks hooks;
        hooks.publicKey = publicKey;
        hooks.running = {client->config.productCode, client->config.currentVersion,
                         update::runningPlatform(), update::runningArch()};
        // The lambda keeps its own copy of ctx.emit; with no emit in the context the hook stays
        // unset.
        if (ctx.emit) {
          hooks.emit = [emit = ctx.emit](std::string name, nlohmann::json payload) {
            emit(name, payload);
          };
        }
        // The ok answer below says only that the offer matched and the task was handed over; its
        // progress and outcome travel as events.
        update::StartAppUpdate(std::move(hooks), std::move(url), std::move(sha256),
                               {std::move(offer->manifest), std::move(offer->signature)});
        return okStatus();
      })};
  table["SubmitWish"] = {bindMethod([client](std::string feature, std::string phone) {
    return client::submitWish(*client, feature, phone);
  })};
}

}  // namespace mqdz
