/*
 * Binds a lambda whose shared pointer keeps the App alive with its table entry.
 */
#include "host/app_methods.h"

namespace mqdz {

void addAppMethods(MethodTable& table, std::shared_ptr<App> app) {
  table["GetAppVersion"] = {bindMethod([app]() { return app->GetAppVersion(); })};
}

}  // namespace mqdz
