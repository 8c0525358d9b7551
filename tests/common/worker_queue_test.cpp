#include "common/worker_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quiltpad {
namespace {

using namespace std::chrono_literals;

// What the jobs did, in the order they did it, from any thread.
class Log {
 public:
  void add(const std::string& line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  // Waits until `line` is logged or `limit` has passed.
  void wait_for(const std::string& line, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit,
                      [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }
  std::vector<std::string> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// Runs the default main context until `count` answers have come.
void run_until(const int& answered, int count) {
  while (answered < count) g_main_context_iteration(nullptr, TRUE);
}

struct OrderCase {
  const char* name;
  Lane first;
  Lane second;
  bool second_waits;  // for the first to end
};

// The first job holds on until the second has started (or a while has passed): a second job
// that may run beside it starts meanwhile; one that must wait starts only after it.
TEST(WorkerQueue, AJobWaitsForTheOrderedWorkBeforeItAndForNothingElse) {
  const OrderCase cases[] = {
      {"saves one after the other", Lane::ordered, Lane::ordered, true},
      {"a read after a save sees the save", Lane::ordered, Lane::parallel, true},
      {"reads beside each other", Lane::parallel, Lane::parallel, false},
      {"a save beside a read under way", Lane::parallel, Lane::ordered, false},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerQueue queue;
    Log log;
    int answered = 0;
    queue.submit(
        c.first,
        [&] {
          log.add("first started");
          log.wait_for("second started", c.second_waits ? 300ms : 10s);
          log.add("first ended");
        },
        [&] { ++answered; });
    queue.submit(
        c.second, [&] { log.add("second started"); }, [&] { ++answered; });
    run_until(answered, 2);
    const std::vector<std::string> lines = log.lines();
    const auto at = [&lines](const char* line) {
      return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    ASSERT_EQ(lines.size(), 3U);
    if (c.second_waits) {
      EXPECT_EQ(lines, (std::vector<std::string>{"first started", "first ended", "second started"}));
    } else {
      // Side by side: which one starts first is the threads' business.
      EXPECT_LT(at("second started"), at("first ended"));
      EXPECT_LT(at("first started"), at("first ended"));
    }
    EXPECT_FALSE(queue.ordered_pending());
  }
}

TEST(WorkerQueue, WorkRunsOffTheMainThreadAndItsAnswerOnIt) {
  WorkerQueue queue;
  const std::thread::id main = std::this_thread::get_id();
  std::vector<bool> work_on_main;
  std::vector<bool> done_on_main;
  int answered = 0;
  std::mutex mutex;
  for (const Lane lane : {Lane::ordered, Lane::parallel, Lane::ordered}) {
    queue.submit(
        lane,
        [&] {
          const std::lock_guard lock(mutex);
          work_on_main.push_back(std::this_thread::get_id() == main);
        },
        [&] {
          done_on_main.push_back(std::this_thread::get_id() == main);
          ++answered;
        });
  }
  run_until(answered, 3);
  EXPECT_EQ(work_on_main, std::vector<bool>(3, false));
  EXPECT_EQ(done_on_main, std::vector<bool>(3, true));
}

TEST(WorkerQueue, OrderedWorkAnswersInTheOrderSubmittedWhateverItTakes) {
  WorkerQueue queue;
  std::vector<int> answers;
  // Earlier jobs take longer: run side by side, they would end the other way round.
  for (int i = 0; i < 6; ++i) {
    queue.submit(
        Lane::ordered, [i] { std::this_thread::sleep_for(std::chrono::milliseconds(5 * (6 - i))); },
        [&answers, i] { answers.push_back(i); });
  }
  EXPECT_TRUE(queue.ordered_pending());
  while (answers.size() < 6) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(queue.ordered_pending());
}

}  // namespace
}  // namespace quiltpad
