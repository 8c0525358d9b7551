// The file commands run where the program runs them: off the thread that
// receives the page's calls, those that touch files in place of the user one
// at a time, in the order of the calls.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/command_table.h"
#include "common/scratch.h"
#include "common/worker_queue.h"

namespace quiltpad {
namespace {

// Calls a command as the shell's bridge does: on the main thread, or handed to the workers in
// its lane; `answer` runs on the main thread either way.
void call(WorkerQueue& queue, std::string_view name, const Json& args,
          std::function<void(const Result<Json>&)> answer) {
  const Command* command = find_command(name);
  ASSERT_NE(command, nullptr) << name;
  const auto lane = worker_lane(command->thread);
  if (!lane) {
    answer(command->run(args, CommandContext{}));
    return;
  }
  auto result = std::make_shared<Result<Json>>(Error{"did not run"});
  queue.submit(
      *lane, [command, args, result] { *result = command->run(args, CommandContext{}); },
      [answer = std::move(answer), result] { answer(*result); });
}

TEST(FileCommandsOffTheMainThread, TheDispatcherAnswersWhileALargeFileIsSaved) {
  test::ScratchDir dir;
  const std::string path = dir / "large.md";
  test::write_file(path, "old text\n");
  const std::string content(size_t{256} * 1024 * 1024, 'x');

  WorkerQueue queue;
  bool answered = false;
  Result<Json> save_result = Error{"no answer"};
  call(queue, "save_file", Json{{"path", path}, {"content", content}}, [&](const Result<Json>& result) {
    save_result = result;
    answered = true;
  });

  // Ping: a main-thread command, asked again and again while the save is on its way.
  int pings_during_save = 0;
  int pings = 0;
  struct Ping {
    WorkerQueue* queue;
    bool* answered;
    int* pings;
    int* pings_during_save;
  } ping{&queue, &answered, &pings, &pings_during_save};
  const guint source = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Ping*>(data);
        call(*p->queue, "get_startup_file", Json::object(), [p](const Result<Json>& result) {
          EXPECT_TRUE(result.ok());
          ++*p->pings;
          if (!*p->answered) ++*p->pings_during_save;
        });
        return G_SOURCE_CONTINUE;
      },
      &ping);
  while (!answered) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(source);

  ASSERT_TRUE(save_result.ok()) << save_result.error();
  EXPECT_GT(pings_during_save, 0) << "the save held the thread that answers calls";
  EXPECT_EQ(test::read_file(path).size(), content.size());
}

TEST(FileCommandsOffTheMainThread, SavesAndChangesOfOneDocumentHappenInTheOrderOfTheCalls) {
  test::ScratchDir dir;
  const std::string folder = dir.path();
  WorkerQueue queue;
  std::vector<std::string> answers;
  const auto note = [&answers](std::string label) {
    return [&answers, label = std::move(label)](const Result<Json>& result) {
      answers.push_back(label + (result.ok() ? "" : ": " + result.error()));
    };
  };
  // Sent without waiting for answers, as a page with a save under way and a user at the sidebar may.
  const std::string big(size_t{8} * 1024 * 1024, 'b');
  call(queue, "create_folder", Json{{"parentDir", folder}, {"name", "notes"}}, note("folder"));
  call(queue, "save_file", Json{{"path", folder + "/notes/a.md"}, {"content", big}}, note("save 1"));
  call(queue, "save_file", Json{{"path", folder + "/notes/a.md"}, {"content", "second"}}, note("save 2"));
  call(queue, "rename_path", Json{{"from", folder + "/notes/a.md"}, {"newName", "b.md"}}, note("rename"));
  call(queue, "save_file", Json{{"path", folder + "/notes/b.md"}, {"content", "third"}}, note("save 3"));
  call(queue, "list_dir", Json{{"path", folder + "/notes"}}, note("list"));
  // A read sent after them sees what they left.
  std::string read;
  call(queue, "read_file_meta", Json{{"path", folder + "/notes/b.md"}}, [&](const Result<Json>& result) {
    read = result.ok() ? result.value()["content"].get<std::string>() : result.error();
  });
  while (answers.size() < 6 || read.empty()) g_main_context_iteration(nullptr, TRUE);

  EXPECT_EQ(answers, (std::vector<std::string>{"folder", "save 1", "save 2", "rename", "save 3", "list"}));
  EXPECT_EQ(read, "third");
  EXPECT_EQ(test::entries(folder + "/notes"), std::vector<std::string>{"b.md"});
}

}  // namespace
}  // namespace quiltpad
