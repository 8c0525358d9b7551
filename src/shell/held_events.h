// Host events that must not be lost while the page is starting: held, in
// order, until the page is ready for them.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quiltpad {

// Thread-safe: events are added from any thread, taken on the main thread.
class HeldEvents {
 public:
  using Event = std::pair<std::string, nlohmann::ordered_json>;

  void add(std::string name, nlohmann::ordered_json payload);

  // Removes and returns, in the order added, the events the page can take now:
  // none before it has started, else those whose name it listens for.
  std::vector<Event> take_ready(bool page_started, const std::set<std::string>& listened);

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace quiltpad
