#include "host/log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <string_view>

namespace mqdz {

spdlog::level::level_enum logLevelFor(const char* mqdzLog) {
  if (mqdzLog != nullptr && std::string_view(mqdzLog) == "info") return spdlog::level::info;
  return spdlog::level::err;
}

void setupLog(const char* mqdzLog) {
  auto logger = spdlog::stderr_logger_mt("mqdz");
  logger->set_level(logLevelFor(mqdzLog));
  // Bound calls log from their own threads and may still run while the process ends.
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(logger);
}

}  // namespace mqdz
