#pragma once

#include <memory>

#include "app.h"
#include "bridge.h"

namespace mqdz {

// App's bound methods: GetAppVersion, and every method of the page's call table that later
// work provides, answering "功能尚未提供: <name>" until then.
void addAppMethods(MethodTable& table, std::shared_ptr<App> app);

}  // namespace mqdz
