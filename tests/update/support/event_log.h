#pragma once

// Records the events an update run sends, from whichever thread sends them.

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "update/update_task.h"

namespace mqdz::test {

struct Event {
  std::string name;
  int percentage = -1;  // -1 for failure events
  std::string message;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& event);

Event progress(int percentage, std::string message);
Event failed(std::string message);

class EventLog {
 public:
  update::EventSink sink();
  std::vector<Event> events() const;
  // Waits until an event with this name has arrived; false when none came in time.
  bool waitFor(const std::string& name) const;
  std::thread::id lastThread() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Event> events_;
  std::thread::id lastThread_;
};

}  // namespace mqdz::test
