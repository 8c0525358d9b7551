// Host events that must not be lost while the page is starting: held, in
// order, until the page is ready for them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quiltpad {

// Thread-safe: events are added from any thread, taken on the main thread.
class HeldEvents {
 public:
  struct Event {
    uint64_t order = 0;  // place among all events added
    std::string name;
    nlohmann::ordered_json payload;
    bool operator==(const Event&) const = default;
  };

  void add(std::string name, nlohmann::ordered_json payload);

  // Removes and returns, in the order added, the events the page can take now:
  // none before it has started, else those whose name it listens for.
  std::vector<Event> take_ready(bool page_started, const std::set<std::string>& listened);

  // Holds an event taken earlier again, in its old place (it never reached the page).
  void put_back(Event event);

 private:
  std::mutex mutex_;
  uint64_t next_ = 0;
  std::vector<Event> events_;
};

}  // namespace quiltpad
