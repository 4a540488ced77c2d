/*
 * Turns the events of an update run into plain values that tests can compare, and stores them
 * under a mutex because they may come from another thread. The sink checks the shape of a payload
 * before storing it and then wakes waiting threads; the readers return copies taken under the same
 * mutex.
 */
#include "support/event_log.h"

#include <chrono>
#include <ostream>
#include <string_view>

namespace mqdz::test {

std::ostream& operator<<(std::ostream& out, const Event& event) {
  return out << event.name << " " << event.percentage << " " << event.message;
}

Event progress(int percentage, std::string message) {
  return Event{"app:update:progress", percentage, std::move(message)};
}

Event failed(std::string message) {
  return Event{"app:update:failed", -1, std::move(message)};
}

update::EventSink EventLog::sink() {
  // The sink keeps a bare pointer to this log, so the log must outlive every run that holds the
  // sink.
  return [this](std::string name, nlohmann::json payload) {
    // A payload of any other shape is recorded under a name no expectation uses.
    bool isProgress = name == "app:update:progress";
    Event event{name, -1, {}};
    // Progress carries exactly two keys, other events just the message, so an extra key makes the
    // payload malformed.
    bool wellFormed = payload.is_object() && payload.size() == (isProgress ? 2u : 1u);
    bool hasMessage = false;
    // Events other than progress need no percentage, so the check starts out fulfilled for them
    // and the value stays -1.
    bool hasPercentage = !isProgress;
    if (wellFormed) {
      for (const auto& item : payload.items()) {
        std::string_view key = item.key();
        if (key == "message" && item.value().is_string()) {
          event.message = item.value().get<std::string>();
          hasMessage = true;
        } else if (isProgress && key == "percentage" && item.value().is_number_integer()) {
          event.percentage = item.value().get<int>();
          hasPercentage = true;
        }
      }
    }
    wellFormed = wellFormed && hasMessage && hasPercentage;
    if (!wellFormed) event.name = "malformed " + name + " " + payload.dump();
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
      lastThread_ = std::this_thread::get_id();
    }
    // Woken after the lock is released, so a waiter can take the mutex at once.
    arrived_.notify_all();
  };
}

std::vector<Event> EventLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool EventLog::waitFor(const std::string& name) const {
  std::unique_lock lock(mutex_);
  // A generous bound that only stops a broken run from hanging the test.
  return arrived_.wait_for(lock, std::chrono::seconds(60), [&] {
    // The whole list is searched, so an event that arrived before the call counts too.
    for (const auto& event : events_) {
      if (event.name == name) return true;
    }
    return false;
  });
}

std::thread::id EventLog::lastThread() const {
  std::lock_guard lock(mutex_);
  return lastThread_;
}

}  // namespace mqdz::test
