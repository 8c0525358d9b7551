/*
 * Answers the page's requests under the program's own URI scheme. register_page_scheme installs
 * serve_cb, which first refuses addresses outside the page's origin and then tries three sources
 * in turn: pictures on disk, the beginning of the start-up document, and the embedded files. An
 * embedded file is looked up by its exact path, decompressed whole in memory and sent by respond,
 * which puts the page's policy on the response. The start-up document goes out through respond
 * too, while pictures are answered by serve_picture with a policy of their own.
 */
#include "shell/scheme.h"

#include <brotli/decode.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "first_screen/document_head.h"
#include "shell/picture_scheme.h"
#include "shell/shell_state.h"

namespace quiltpad {

// Paths are compared exactly, case included. The result points into the span's own files, so it is
// valid only as long as they are.
const PageFile* find_page_file(std::span<const PageFile> files, std::string_view url_path) {
  if (url_path.empty() || url_path == "/") url_path = "/index.html";
  const auto it =
      std::find_if(files.begin(), files.end(), [&](const PageFile& f) { return url_path == f.path; });
  return it == files.end() ? nullptr : &*it;
}

std::string decompress_page_file(const PageFile& file, bool& ok) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  size_t available_in = static_cast<size_t>(file.end - file.begin);
  const uint8_t* next_in = file.begin;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const size_t old_size = out.size();
    // The buffer doubles from 64 KiB: for 150 KiB of output it grows to 64, 128 and then 256 KiB,
    // and is cut back to 150 after the last pass.
    const size_t chunk = std::max(size_t{64} * 1024, old_size);
    out.resize(old_size + chunk);
    size_t available_out = chunk;
    // Taken anew on each pass, since the resize may have moved the buffer; next_in and
    // available_in carry on from where the decoder stopped.
    auto* next_out = reinterpret_cast<uint8_t*>(out.data() + old_size);
    result =
        BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.resize(old_size + chunk - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // All the input is handed over at the start, so a decoder that asks for more has met data cut
  // short; that counts as a failure, like damaged data.
  ok = result == BROTLI_DECODER_RESULT_SUCCESS;
  if (!ok) out.clear();
  return out;
}

namespace {

void finish_with_error(WebKitURISchemeRequest* request, int code, const char* text) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, error);
}

// Answers with `bytes` under the page's policy, with the `extra` headers.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, const char* mime,
             std::string bytes, const std::vector<std::pair<const char*, std::string>>& extra = {}) {
  const auto length = static_cast<gint64>(bytes.size());
  // A copy that the GBytes owns, since the string ends with this function and WebKit may read the
  // stream later. For an empty body the copy is NULL with length 0, which GBytes accepts.
  g_autoptr(GBytes) data = g_bytes_new_take(g_memdup2(bytes.data(), bytes.size()), bytes.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  // The header set replaces the type given above, so it carries the type too.
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : extra) soup_message_headers_append(headers, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// The beginning of the document the program was started with, as text, for
// the page to show before its editor is built; "no content" when there is
// none to show (no file, or a page loaded again, which opens what it showed).
void serve_document_head(WebKitURISchemeRequest* request) {
  const ShellState* shell = shell_state();
  std::optional<DocumentHead> head;
  if (shell != nullptr && !shell->page_restarted && !shell->config.startup_file.empty()) {
    head = read_document_head(shell->config.startup_file);
  }
  // A start-up file for which read_document_head gives nothing also ends here. Past this point
  // shell is not null, because head is set only under that check.
  if (!head) {
    respond(request, 204, "No Content", "text/plain; charset=utf-8", std::string());
    return;
  }
  // Headers carry text only: the path travels percent-encoded.
  g_autofree gchar* encoded = g_uri_escape_string(shell->config.startup_file.c_str(), "/", FALSE);
  std::vector<std::pair<const char*, std::string>> headers = {
      {kDocumentHeadHeader, head->complete ? "complete" : "partial"}, {kDocumentPathHeader, encoded}};
  if (!shell->config.startup_view.empty())
    headers.emplace_back(kDocumentViewHeader, shell->config.startup_view);
  respond(request, 200, "OK", "text/markdown; charset=utf-8", std::move(head->text), headers);
}

void serve_cb(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* files = static_cast<const std::span<const PageFile>*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only quiltpad://localhost/… is the page; any other host is refused.
  const std::string_view prefix = std::string_view(kPageOrigin);
  const std::string_view whole(uri != nullptr ? uri : "");
  if (whole.substr(0, prefix.size()) != prefix ||
      (whole.size() > prefix.size() && whole[prefix.size()] != '/')) {
    finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "Not part of the page");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view url_path(path != nullptr ? path : "/");
  if (url_path.substr(0, kPicturePrefix.size()) == kPicturePrefix) {
    const ShellState* shell = shell_state();
    serve_picture(request, url_path, shell != nullptr ? shell->cwd : std::string("/"));
    return;
  }
  if (url_path == kDocumentHeadPath) {
    serve_document_head(request);
    return;
  }
  const PageFile* file = find_page_file(*files, path != nullptr ? path : "/");
  if (file == nullptr) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "Not found");
    return;
  }
  bool ok = false;
  std::string bytes = decompress_page_file(*file, ok);
  if (!ok) {
    finish_with_error(request, G_IO_ERROR_INVALID_DATA, "Corrupt page file");
    return;
  }
  respond(request, 200, "OK", file->mime, std::move(bytes));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::span<const PageFile> files) {
  // A heap copy of the span, as the parameter ends with this call; the files themselves are not
  // copied.
  auto* stored = new std::span<const PageFile>(files);  // lives as long as the context
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_cb, stored, [](gpointer p) {
    delete static_cast<std::span<const PageFile>*>(p);
  });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
}

}  // namespace quiltpad
