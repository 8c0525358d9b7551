/*
 * Checks a queue that holds named JSON events until the page can take them. take_ready hands over,
 * in the order they were added, the events whose names are listened for, and only once the page
 * has started. An event that was taken but never arrived goes back through put_back, and add may
 * be called from several threads.
 */
#include "shell/held_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace quiltpad {
namespace {

using Events = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

// Reduces events to name and payload, so whole lists compare in one expectation.
Events plain(const std::vector<HeldEvents::Event>& events) {
  Events out;
  for (const auto& e : events) out.emplace_back(e.name, e.payload);
  return out;
}

TEST(HeldEvents, NothingGoesOutBeforeThePageHasStartedThenListenedOnesGoInOrder) {
  HeldEvents held;
  held.add("open-path", "/a.md");
  held.add("other", 1);
  held.add("open-path", "/b.md");

  EXPECT_EQ(plain(held.take_ready(false, {"open-path", "other"})), Events{})
      << "listening alone is not enough";
  EXPECT_EQ(plain(held.take_ready(true, {})), Events{}) << "nobody listens yet";
  EXPECT_EQ(plain(held.take_ready(true, {"open-path"})),
            (Events{{"open-path", "/a.md"}, {"open-path", "/b.md"}}));
  EXPECT_EQ(plain(held.take_ready(true, {"open-path"})), Events{}) << "each goes out once";
  // "other" was passed over while only "open-path" was listened for, yet stayed queued.
  EXPECT_EQ(plain(held.take_ready(true, {"open-path", "other"})), (Events{{"other", 1}}));
}

TEST(HeldEvents, EventsThatNeverReachedThePageGoBackToTheirPlace) {
  HeldEvents held;
  for (const char* path : {"/a.md", "/b.md", "/c.md"}) held.add("open-path", path);
  auto sent = held.take_ready(true, {"open-path"});
  ASSERT_EQ(sent.size(), 3u);
  held.add("open-path", "/d.md");
  // The answers for a page that died come back in any order.
  held.put_back(sent[2]);
  // "/d.md" joined while the first three were out, so put_back cannot simply append: returning c,
  // a, b must still give a, b, c, d.
  held.put_back(sent[0]);
  held.put_back(sent[1]);
  EXPECT_EQ(
      plain(held.take_ready(true, {"open-path"})),
      (Events{
          {"open-path", "/a.md"}, {"open-path", "/b.md"}, {"open-path", "/c.md"}, {"open-path", "/d.md"}}));
}

TEST(HeldEvents, EventsAddedFromManyThreadsAreAllKept) {
  HeldEvents held;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&held, t] {
      for (int i = 0; i < 100; ++i) held.add("open-path", t * 100 + i);
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 threads times 100 events; only the number is checked, since the order between threads is not
  // fixed.
  EXPECT_EQ(held.take_ready(true, {"open-path"}).size(), 800u);
}

}  // namespace
}  // namespace quiltpad
