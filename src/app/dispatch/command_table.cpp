#include "app/dispatch/command_table.h"

#include <algorithm>

#include "app/dispatch/args.h"
#include "app/dispatch/startup_file.h"
#include "export/export_pandoc.h"
#include "fs_cmds/document.h"
#include "fs_cmds/list_dir.h"
#include "fs_cmds/list_filtered.h"
#include "fs_cmds/manage.h"
#include "fs_cmds/save_picture.h"
#include "fs_cmds/search_dir.h"
#include "fs_cmds/stat_path.h"
#include "recovery/journal.h"

namespace quiltpad {
namespace {

// Unwraps an argument or returns its failure from the enclosing adapter.
#define QP_ARG(var, expr)                                \
  auto var##_result = (expr);                            \
  if (!var##_result.ok()) return var##_result.failure(); \
  const auto& var = var##_result.value()

template <typename T>
Result<Json> to_json_result(Result<T> result) {
  if (!result.ok()) return result.failure();
  return Json(std::move(result).value());
}

Result<Json> to_json_result(const Status& result) {
  if (!result.ok()) return result.failure();
  return Json(nullptr);
}

// The file named on the command line; without one, the document the user left open.
Result<Json> run_get_startup_file(const Json&, const CommandContext& context) {
  const auto file = startup_file(context.argv, context.working_dir);
  if (file) return Json(*file);
  return context.last_session.document ? Json(*context.last_session.document) : Json(nullptr);
}

// What the page needs of the stored session besides its document: whether a
// file on the command line took the document's place, the sidebar's folder
// and the places kept.
Result<Json> run_session_read(const Json&, const CommandContext& context) {
  Json stored = context.last_session;
  return Json{{"command_line_file", startup_file(context.argv, context.working_dir).has_value()},
              {"document", stored["document"]},
              {"folder", stored["folder"]},
              {"places", stored["places"]}};
}

Result<Json> run_session_write(const Json& args, const CommandContext& context) {
  auto session = session_from_json(args);
  if (!session.ok()) return session.failure();
  if (context.session_file.empty()) return Json(nullptr);
  return to_json_result(write_session(context.session_file, session.value()));
}

Result<Json> run_read_file_meta(const Json& args, const CommandContext&) {
  QP_ARG(path, text_arg(args, "path", "read_file_meta"));
  return to_json_result(read_file_meta(path));
}

Result<Json> run_save_file(const Json& args, const CommandContext&) {
  QP_ARG(path, text_arg(args, "path", "save_file"));
  QP_ARG(content, text_arg(args, "content", "save_file"));
  // Without an expectation, the plain save of old.
  if (!has_arg(args, "expected")) return to_json_result(save_file(path, content));
  QP_ARG(expected, stamp_arg(args, "expected", "save_file"));
  return to_json_result(save_file_checked(path, content, expected));
}

Result<Json> run_stat_path(const Json& args, const CommandContext&) {
  QP_ARG(path, text_arg(args, "path", "stat_path"));
  return to_json_result(stat_path(path));
}

Result<Json> run_save_picture(const Json& args, const CommandContext&) {
  QP_ARG(dir, text_arg(args, "dir", "save_picture"));
  QP_ARG(bytes, text_arg(args, "bytes", "save_picture"));
  return to_json_result(save_picture_base64(dir, bytes));
}

Result<Json> run_journal_write(const Json& args, const CommandContext&) {
  QP_ARG(id, text_arg(args, "id", "journal_write"));
  QP_ARG(path, nullable_text_arg(args, "path", "journal_write"));
  QP_ARG(content, text_arg(args, "content", "journal_write"));
  return to_json_result(journal_write(journal_folder(), id, path, content));
}

Result<Json> run_journal_remove(const Json& args, const CommandContext&) {
  QP_ARG(id, text_arg(args, "id", "journal_remove"));
  return to_json_result(journal_remove(journal_folder(), id));
}

Result<Json> run_journal_list(const Json&, const CommandContext&) {
  return to_json_result(journal_list(journal_folder()));
}

Result<Json> run_open_file(const Json& args, const CommandContext&) {
  QP_ARG(path, text_arg(args, "path", "open_file"));
  return to_json_result(open_file(path));
}

Result<Json> run_export_pandoc(const Json& args, const CommandContext& context) {
  QP_ARG(markdown, text_arg(args, "markdown", "export_pandoc"));
  QP_ARG(format, text_arg(args, "format", "export_pandoc"));
  QP_ARG(out_path, text_arg(args, "outPath", "export_pandoc"));
  // The document's own path, when it has one: relative pictures are beside it.
  std::optional<std::string> document_path;
  if (has_arg(args, "docPath")) {
    QP_ARG(given, nullable_text_arg(args, "docPath", "export_pandoc"));
    document_path = given;
  }
  return to_json_result(
      export_pandoc(markdown, format, out_path, context.executable_path, document_path.value_or("")));
}

Result<Json> run_list_dir(const Json& args, const CommandContext&) {
  QP_ARG(path, text_arg(args, "path", "list_dir"));
  return to_json_result(list_dir(path));
}

Result<Json> run_list_dir_filtered(const Json& args, const CommandContext&) {
  QP_ARG(root, text_arg(args, "root", "list_dir_filtered"));
  QP_ARG(query, text_arg(args, "query", "list_dir_filtered"));
  // Optional: an empty query then lists the whole tree.
  bool all = false;
  if (has_arg(args, "all")) {
    QP_ARG(given, bool_arg(args, "all", "list_dir_filtered"));
    all = given;
  }
  return to_json_result(list_dir_filtered(root, query, all));
}

Result<Json> run_search_dir(const Json& args, const CommandContext&) {
  QP_ARG(root, text_arg(args, "root", "search_dir"));
  QP_ARG(query, text_arg(args, "query", "search_dir"));
  QP_ARG(case_sensitive, bool_arg(args, "caseSensitive", "search_dir"));
  return to_json_result(search_dir(root, query, case_sensitive));
}

Result<Json> run_create_file(const Json& args, const CommandContext&) {
  QP_ARG(parent_dir, text_arg(args, "parentDir", "create_file"));
  QP_ARG(name, text_arg(args, "name", "create_file"));
  return to_json_result(create_file(parent_dir, name));
}

Result<Json> run_create_folder(const Json& args, const CommandContext&) {
  QP_ARG(parent_dir, text_arg(args, "parentDir", "create_folder"));
  QP_ARG(name, text_arg(args, "name", "create_folder"));
  return to_json_result(create_folder(parent_dir, name));
}

Result<Json> run_rename_path(const Json& args, const CommandContext&) {
  QP_ARG(from, text_arg(args, "from", "rename_path"));
  QP_ARG(new_name, text_arg(args, "newName", "rename_path"));
  return to_json_result(rename_path(from, new_name));
}

Result<Json> run_move_to_dir(const Json& args, const CommandContext&) {
  QP_ARG(from, text_arg(args, "from", "move_to_dir"));
  QP_ARG(dest_dir, text_arg(args, "destDir", "move_to_dir"));
  return to_json_result(move_to_dir(from, dest_dir));
}

Result<Json> run_delete_path(const Json& args, const CommandContext&) {
  QP_ARG(path, text_arg(args, "path", "delete_path"));
  return to_json_result(delete_path(path));
}

const Command kCommands[] = {
    {"read_file_meta", CommandThread::worker, run_read_file_meta},
    {"save_file", CommandThread::ordered_worker, run_save_file},
    {"open_file", CommandThread::ordered_worker, run_open_file},
    {"get_startup_file", CommandThread::main, run_get_startup_file},
    {"session_read", CommandThread::main, run_session_read},
    {"session_write", CommandThread::worker, run_session_write},
    {"list_dir", CommandThread::ordered_worker, run_list_dir},
    {"list_dir_filtered", CommandThread::worker, run_list_dir_filtered},
    {"search_dir", CommandThread::worker, run_search_dir},
    {"create_file", CommandThread::ordered_worker, run_create_file},
    {"create_folder", CommandThread::ordered_worker, run_create_folder},
    {"rename_path", CommandThread::ordered_worker, run_rename_path},
    {"move_to_dir", CommandThread::ordered_worker, run_move_to_dir},
    {"delete_path", CommandThread::ordered_worker, run_delete_path},
    {"export_pandoc", CommandThread::worker, run_export_pandoc},
    {"stat_path", CommandThread::worker, run_stat_path},
    {"save_picture", CommandThread::worker, run_save_picture},
    {"journal_write", CommandThread::worker, run_journal_write},
    {"journal_remove", CommandThread::worker, run_journal_remove},
    {"journal_list", CommandThread::worker, run_journal_list},
};

#undef QP_ARG

}  // namespace

std::span<const Command> command_table() { return kCommands; }

std::optional<Lane> worker_lane(CommandThread thread) {
  switch (thread) {
    case CommandThread::main:
      return std::nullopt;
    case CommandThread::worker:
      return Lane::parallel;
    case CommandThread::ordered_worker:
      return Lane::ordered;
  }
  return std::nullopt;
}

const Command* find_command(std::string_view name) {
  const auto table = command_table();
  const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace quiltpad
