#pragma once

#include <memory>

#include "host/app.h"
#include "host/bridge.h"

namespace mqdz {

// App's own bound method GetAppVersion; the file, update and pool methods have their own tables.
void addAppMethods(MethodTable& table, std::shared_ptr<App> app);

}  // namespace mqdz
