#include "shell/held_events.h"

#include <algorithm>

namespace quiltpad {

void HeldEvents::add(std::string name, nlohmann::ordered_json payload) {
  const std::lock_guard lock(mutex_);
  events_.push_back(Event{next_++, std::move(name), std::move(payload)});
}

std::vector<HeldEvents::Event> HeldEvents::take_ready(bool page_started,
                                                      const std::set<std::string>& listened) {
  std::vector<Event> ready;
  if (!page_started) return ready;
  const std::lock_guard lock(mutex_);
  std::vector<Event> kept;
  for (Event& event : events_) {
    (listened.count(event.name) != 0 ? ready : kept).push_back(std::move(event));
  }
  events_ = std::move(kept);
  return ready;
}

void HeldEvents::put_back(Event event) {
  const std::lock_guard lock(mutex_);
  const auto place = std::find_if(events_.begin(), events_.end(),
                                  [&](const Event& held) { return held.order > event.order; });
  events_.insert(place, std::move(event));
}

}  // namespace quiltpad
