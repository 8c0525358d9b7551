// Another program writing the file while a checked save runs, timed by inotify against the
// save's own steps: the creation of its copy (the check comes after it) and the rename of the copy
// into place (the read-back comes after it), at delays swept across each step. Whatever the
// timing, the other program's text is never overwritten without the page being told: it ends on
// disk, and the stamp the save returns lets no later save overwrite it either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch.h"
#include "fs_cmds/document.h"

namespace quiltpad {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

std::string document_of(size_t size, const std::string& line) {
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}

enum class Trigger { copy_created, moved_into_place };
enum class Writer { in_place, by_rename };

// Waits for the save's step on `folder`, then, after `delay`, writes `text` over `path`.
class OutsideWriter {
 public:
  OutsideWriter(const std::string& folder, const std::string& path, Trigger trigger, Writer writer,
                std::chrono::microseconds delay, std::string text)
      : inotify_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    const uint32_t mask = trigger == Trigger::copy_created ? IN_CREATE : IN_MOVED_TO;
    watch_ok_ = inotify_ >= 0 && inotify_add_watch(inotify_, folder.c_str(), mask) >= 0;
    thread_ = std::thread([=, this] {
      if (!wait_for(trigger == Trigger::copy_created ? ".quiltpad-" : "note.md")) return;
      std::this_thread::sleep_for(delay);
      if (writer == Writer::in_place) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0) {
          wrote_ = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
          close(fd);
        }
      } else {
        write_file(path + ".theirs", text);
        wrote_ = rename((path + ".theirs").c_str(), path.c_str()) == 0;
      }
    });
  }
  ~OutsideWriter() {
    if (thread_.joinable()) thread_.join();
    if (inotify_ >= 0) close(inotify_);
  }
  OutsideWriter(const OutsideWriter&) = delete;
  OutsideWriter& operator=(const OutsideWriter&) = delete;

  bool armed() const { return watch_ok_; }
  // Waits for the writer to be done; true when it wrote.
  bool finish() {
    thread_.join();
    return wrote_;
  }

 private:
  bool wait_for(const std::string& name_start) {
    alignas(inotify_event) char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{inotify_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(inotify_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).rfind(name_start, 0) == 0) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

  int inotify_;
  bool watch_ok_ = false;
  std::atomic<bool> wrote_{false};
  std::thread thread_;
};

Stamp stamp_read(const std::string& path) {
  const auto meta = read_file_meta(path);
  EXPECT_TRUE(meta.ok()) << meta.error();
  if (!meta.ok()) return {};
  return Stamp{meta.value().size, meta.value().mtime_ns, meta.value().hash};
}

TEST(SaveRace, OutsideWriterTimedAgainstEveryStepNeverLosesItsText) {
  constexpr int kRoundsPerCase = 50;
  const std::vector<int> delays_us = {0, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
  const std::string ours = document_of(256 * 1024, "the page's text, line after line\n");
  std::map<std::string, int> outcomes;  // how the rounds went, for the record
  ScratchDir dir;
  const std::string path = dir / "note.md";
  int round = 0;
  for (const Trigger trigger : {Trigger::copy_created, Trigger::moved_into_place}) {
    for (const Writer writer : {Writer::in_place, Writer::by_rename}) {
      for (int i = 0; i < kRoundsPerCase; ++i, ++round) {
        const std::string label =
            std::string(trigger == Trigger::copy_created ? "copy created" : "moved into place") + ", " +
            (writer == Writer::in_place ? "in place" : "by rename") + ", round " + std::to_string(i);
        SCOPED_TRACE(label);
        write_file(path, "the text the page read\n");
        const Stamp read = stamp_read(path);
        const std::string theirs = "their text, round " + std::to_string(round) + "\n";
        const auto delay = std::chrono::microseconds(delays_us[static_cast<size_t>(i) % delays_us.size()]);
        OutsideWriter outside(dir.path(), path, trigger, writer, delay, theirs);
        ASSERT_TRUE(outside.armed());

        const auto saved = save_file_checked(path, ours, read);
        ASSERT_TRUE(outside.finish()) << "the outside writer never ran";
        ASSERT_TRUE(saved.ok()) << saved.error();
        const SaveOutcome& outcome = saved.value();
        ASSERT_TRUE(read_file(path) == theirs) << "their text was overwritten";
        ASSERT_EQ(test::entries(dir.path()), std::vector<std::string>{"note.md"})
            << "a file was left beside it";
        if (outcome.status == SaveStatus::saved) {
          ASSERT_TRUE(outcome.stamp.has_value());
          ASSERT_EQ(outcome.stamp->hash, sha256_hex(ours)) << "reported saved, but not with the page's text";
        }
        std::string kind = std::string(trigger == Trigger::copy_created ? "check: " : "read-back: ") +
                           (outcome.status == SaveStatus::saved ? "saved, then overwritten" : "changed");
        // Unless the page was given their very text, its next save must be refused.
        if (!outcome.stamp || outcome.stamp->hash != sha256_hex(theirs)) {
          const auto next = save_file_checked(path, "the page's next text\n", outcome.stamp);
          ASSERT_TRUE(next.ok()) << next.error();
          if (outcome.stamp) {
            ASSERT_EQ(next.value().status, SaveStatus::changed);
            ASSERT_TRUE(read_file(path) == theirs) << "the next save overwrote their text";
          }
          kind += ", next save refused";
        } else {
          kind += " with their stamp";
        }
        ++outcomes[kind];
      }
    }
  }
  for (const auto& [kind, count] : outcomes) {
    RecordProperty(kind, count);
    std::cout << "  " << kind << ": " << count << "\n";
  }
}

}  // namespace
}  // namespace quiltpad
