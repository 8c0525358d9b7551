// Searching the files a walk finds on several threads, with the hits handed back
// exactly as a one-by-one search would give them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "fs_cmds/file_search.h"

namespace quiltpad {

class OrderedSearch {
 public:
  // Up to `threads` threads besides the caller's; `limit` caps the hits.
  OrderedSearch(LineQuery query, size_t limit, unsigned threads);
  ~OrderedSearch();
  OrderedSearch(const OrderedSearch&) = delete;
  OrderedSearch& operator=(const OrderedSearch&) = delete;

  // Queues the next file in walk order; false once the files searched so far
  // hold `limit` hits, when the walk can stop.
  bool add(FileToSearch file);

  // Searches what is still queued, waits for the other threads and returns the
  // hits: files in the order they were added, each file's lines in order, at
  // most `limit` in all.
  std::vector<SearchHit> finish();

 private:
  struct Slot {
    FileToSearch file;
    std::vector<SearchHit> hits;
    bool done = false;
  };

  // Hands the files gathered by add() to the threads.
  bool flush();
  void run_helper();
  // Searches queued files until none is left (or the limit is reached); with
  // `wait`, also waits for files still to come.
  void work(bool wait);
  // Records a searched file and moves every finished file at the front of the
  // queue into the result. Called with the lock held.
  void complete(Slot& slot);

  const LineQuery query_;
  const size_t limit_;
  const unsigned max_helpers_;
  std::vector<FileToSearch> gathered_;  // added, not yet queued; the walker's own

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a file was queued, or the end came
  std::condition_variable merged_all_;  // for finish(): every file is in, or the limit
  unsigned idle_helpers_ = 0;
  bool finishing_ = false;
  std::deque<Slot> slots_;  // every file added, in walk order
  size_t next_ = 0;         // the first slot no thread has taken
  size_t merged_ = 0;       // the first slot not yet moved into hits_
  bool closed_ = false;     // no more files will come
  bool full_ = false;       // hits_ holds limit_ hits
  std::vector<SearchHit> hits_;
  std::vector<std::thread> helpers_;
};

}  // namespace quiltpad
