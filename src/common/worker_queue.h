// Runs work on GLib's worker threads and its answer back on the main thread,
// keeping the order that work on the file system needs.
#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace quiltpad {

enum class Lane {
  // Starts as soon as the ordered work submitted before it has ended; runs
  // beside other work of its lane.
  parallel,
  // One at a time, in the order submitted: each starts once the ordered work
  // before it has ended (parallel work already running is not waited for).
  ordered,
};

// Used from the main thread only: `submit` is called there, and each `done`
// runs there (through the thread-default main context of the caller) after its
// `work` has ended on a worker thread. `work` may be destroyed on the worker;
// `done` is destroyed on the main thread, so it may hold main-thread objects.
class WorkerQueue {
 public:
  WorkerQueue() = default;
  WorkerQueue(const WorkerQueue&) = delete;
  WorkerQueue& operator=(const WorkerQueue&) = delete;

  void submit(Lane lane, std::function<void()> work, std::function<void()> done);

  // True while ordered work runs or any work waits for it.
  [[nodiscard]] bool ordered_pending() const { return ordered_running_ || !waiting_.empty(); }

 private:
  struct Job {
    Lane lane;
    std::function<void()> work;
    std::function<void()> done;
  };

  void start(Job job);
  void ordered_ended();

  std::deque<Job> waiting_;
  bool ordered_running_ = false;
};

}  // namespace quiltpad
