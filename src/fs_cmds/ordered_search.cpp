#include "fs_cmds/ordered_search.h"

#include <system_error>
#include <utility>

namespace quiltpad {
namespace {

// Files the walker hands over at a time: taking the lock, and waking a thread,
// cost more than searching a small file, most of which the quick tests of a
// search rule out at once. With fewer, larger batches the walker, which sets
// the pace, spends less of its time waking threads.
constexpr size_t kBatch = 64;

}  // namespace

OrderedSearch::OrderedSearch(LineQuery query, size_t limit, unsigned threads)
    : query_(std::move(query)), limit_(limit), max_helpers_(threads) {}

OrderedSearch::~OrderedSearch() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    full_ = true;  // nothing more is wanted
  }
  work_ready_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

bool OrderedSearch::add(FileToSearch file) {
  gathered_.push_back(std::move(file));
  return gathered_.size() < kBatch || flush();
}

bool OrderedSearch::flush() {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (full_) return false;
    for (FileToSearch& file : gathered_) slots_.push_back({std::move(file), {}, false});
    wake = idle_helpers_ > 0;
    // One more thread whenever files wait that no thread has taken yet.
    if (!wake && helpers_.size() < max_helpers_ && slots_.size() - next_ > 1) {
      try {
        helpers_.emplace_back(&OrderedSearch::run_helper, this);
      } catch (const std::system_error&) {
        // No thread to spare: the threads already running, and finish(), do the work.
      }
    }
  }
  gathered_.clear();
  if (wake) work_ready_.notify_one();
  return true;
}

std::vector<SearchHit> OrderedSearch::finish() {
  flush();
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  work_ready_.notify_all();
  work(/*wait=*/false);
  std::unique_lock lock(mutex_);
  finishing_ = true;
  merged_all_.wait(lock, [&] { return full_ || merged_ == slots_.size(); });
  return std::move(hits_);
}

void OrderedSearch::run_helper() { work(/*wait=*/true); }

void OrderedSearch::work(bool wait) {
  FileBuffers buffers;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (wait && !full_ && !closed_ && next_ == slots_.size()) {
      ++idle_helpers_;
      work_ready_.wait(lock, [&] { return full_ || closed_ || next_ < slots_.size(); });
      --idle_helpers_;
    }
    if (full_ || next_ == slots_.size()) return;
    Slot& slot = slots_[next_++];  // deque elements stay put as the queue grows
    lock.unlock();
    search_file(slot.file, query_, limit_, buffers, slot.hits);
    lock.lock();
    complete(slot);
  }
}

void OrderedSearch::complete(Slot& slot) {
  slot.done = true;
  while (!full_ && merged_ < slots_.size() && slots_[merged_].done) {
    Slot& front = slots_[merged_++];
    for (SearchHit& hit : front.hits) {
      if (hits_.size() == limit_) break;
      hits_.push_back(std::move(hit));
    }
    front = Slot{};  // free what is no longer needed
    front.done = true;
    full_ = hits_.size() == limit_;
  }
  if (full_) work_ready_.notify_all();
  if (finishing_ && (full_ || merged_ == slots_.size())) merged_all_.notify_one();
}

}  // namespace quiltpad
