#include "shell/held_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quiltpad {
namespace {

using Events = std::vector<HeldEvents::Event>;

TEST(HeldEvents, NothingGoesOutBeforeThePageHasStartedThenListenedOnesGoInOrder) {
  HeldEvents held;
  held.add("open-path", "/a.md");
  held.add("other", 1);
  held.add("open-path", "/b.md");

  EXPECT_EQ(held.take_ready(false, {"open-path", "other"}), Events{}) << "listening alone is not enough";
  EXPECT_EQ(held.take_ready(true, {}), Events{}) << "nobody listens yet";
  EXPECT_EQ(held.take_ready(true, {"open-path"}), (Events{{"open-path", "/a.md"}, {"open-path", "/b.md"}}));
  EXPECT_EQ(held.take_ready(true, {"open-path"}), Events{}) << "each goes out once";
  EXPECT_EQ(held.take_ready(true, {"open-path", "other"}), (Events{{"other", 1}}));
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
  EXPECT_EQ(held.take_ready(true, {"open-path"}).size(), 800u);
}

}  // namespace
}  // namespace quiltpad
