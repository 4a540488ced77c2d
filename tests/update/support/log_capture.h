/*
 * Swaps spdlog's default logger for one that writes into a string, and puts the old one back when
 * the scope ends.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

namespace mqdz::test {

// Captures the log lines the update writes, at every level.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
    // Lines read as level and text, such as "error StartAppUpdate: ...", with no time stamp that
    // would make comparisons fail.
    sink->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() {
    spdlog::default_logger()->flush();
    return lines_.str();
  }

 private:
  // The sink writes here by reference; the destructor swaps the logger out before this member is
  // destroyed.
  std::ostringstream lines_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace mqdz::test
