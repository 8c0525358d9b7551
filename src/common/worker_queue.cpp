#include "common/worker_queue.h"

#include <gio/gio.h>

#include <utility>

namespace quiltpad {
namespace {

// What the main thread keeps of a started job: its answer, run once the work has ended.
struct Started {
  std::function<void()> done;
  std::function<void()> then;  // lets the queue go on after ordered work
};

void work_cb(GTask* task, gpointer, gpointer data, GCancellable*) {
  (*static_cast<std::function<void()>*>(data))();
  g_task_return_boolean(task, TRUE);
}

void ended_cb(GObject*, GAsyncResult*, gpointer data) {
  const std::unique_ptr<Started> started(static_cast<Started*>(data));
  if (started->done) started->done();
  if (started->then) started->then();
}

}  // namespace

void WorkerQueue::submit(Lane lane, std::function<void()> work, std::function<void()> done) {
  Job job{lane, std::move(work), std::move(done)};
  // Anything waiting keeps its place in front of what comes later.
  if (ordered_running_ || !waiting_.empty()) {
    waiting_.push_back(std::move(job));
    return;
  }
  start(std::move(job));
}

void WorkerQueue::start(Job job) {
  if (job.lane == Lane::ordered) ordered_running_ = true;
  // The answer stays with the main thread (the completion callback's data); only the work
  // goes to the task, whose data the worker may be the one to free.
  std::function<void()> then;
  if (job.lane == Lane::ordered) then = [this] { ordered_ended(); };
  auto* started = new Started{std::move(job.done), std::move(then)};
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, ended_cb, started);
  g_task_set_task_data(task, new std::function<void()>(std::move(job.work)),
                       [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_task_run_in_thread(task, work_cb);
}

void WorkerQueue::ordered_ended() {
  ordered_running_ = false;
  while (!waiting_.empty() && !ordered_running_) {
    Job next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
  }
}

}  // namespace quiltpad
