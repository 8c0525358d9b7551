/*
 * Turns a picture address of the page into a file path, reads that file on a worker thread and
 * answers the WebKit request with its bytes or an error. serve_picture has picture_file_path check
 * and decode the address, then gives a GTask a PictureJob that carries the path to the worker and
 * the picture back. The task's callback calls finish in the main context the task was started
 * from, so the worker never touches a WebKit object.
 */
#include "shell/picture_scheme.h"

#include <webkit2/webkit2.h>

#include "fs_cmds/picture_file.h"
#include "shell/paths.h"

namespace quiltpad {
namespace {

struct PictureJob {
  std::string path;
  Result<Picture> picture = Error{"not read"};
};

void finish(WebKitURISchemeRequest* request, const Result<Picture>& result) {
  if (!result.ok()) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, result.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const Picture& picture = result.value();
  // g_bytes_new copies the bytes: the job that holds them goes away with the task, while WebKit
  // may still be reading the stream.
  g_autoptr(GBytes) data = g_bytes_new(picture.bytes.data(), picture.bytes.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(picture.bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, picture.mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", picture.mime);
  soup_message_headers_append(headers, "Content-Security-Policy", kPicturePolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Pictures are read afresh every time: the page reloads them when they change.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

std::optional<std::string> picture_file_path(std::string_view url_path, const std::string& cwd) {
  if (url_path.substr(0, kPicturePrefix.size()) != kPicturePrefix) return std::nullopt;
  // The prefix's last slash starts the absolute path.
  const std::string escaped(url_path.substr(kPicturePrefix.size() - 1));
  g_autofree gchar* decoded = g_uri_unescape_string(escaped.c_str(), nullptr);  // NULL for an escaped NUL
  if (decoded == nullptr) return std::nullopt;
  return paths::resolve(decoded, cwd);
}

void serve_picture(WebKitURISchemeRequest* request, std::string_view url_path, const std::string& cwd) {
  const auto path = picture_file_path(url_path, cwd);
  if (!path) {
    finish(request, Error{"Not a picture address"});
    return;
  }
  // The task holds a reference to the request, so it stays alive until the callback has answered
  // it.
  g_autoptr(GTask) task = g_task_new(
      request, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        auto* job = static_cast<PictureJob*>(g_task_get_task_data(G_TASK(result)));
        finish(WEBKIT_URI_SCHEME_REQUEST(source), job->picture);
      },
      nullptr);
  g_task_set_task_data(task, new PictureJob{*path}, [](gpointer p) { delete static_cast<PictureJob*>(p); });
  g_task_run_in_thread(
      task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<PictureJob*>(data);
        // Stored before the task returns, because the callback takes the result from the job and
        // not from the boolean.
        job->picture = read_picture(job->path);
        g_task_return_boolean(t, TRUE);
      });
}

}  // namespace quiltpad
