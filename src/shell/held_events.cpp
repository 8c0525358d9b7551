#include "shell/held_events.h"

namespace quiltpad {

void HeldEvents::add(std::string name, nlohmann::ordered_json payload) {
  const std::lock_guard lock(mutex_);
  events_.emplace_back(std::move(name), std::move(payload));
}

std::vector<HeldEvents::Event> HeldEvents::take_ready(bool page_started,
                                                      const std::set<std::string>& listened) {
  std::vector<Event> ready;
  if (!page_started) return ready;
  const std::lock_guard lock(mutex_);
  std::vector<Event> kept;
  for (Event& event : events_) {
    (listened.count(event.first) != 0 ? ready : kept).push_back(std::move(event));
  }
  events_ = std::move(kept);
  return ready;
}

}  // namespace quiltpad
