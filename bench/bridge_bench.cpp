// Times what one call from the page costs the host's window thread, by the
// form the call takes: the arguments as an object, which the host turns into
// JSON text and parses there, or as JSON text in a plain string, which the
// host only copies there and parses on the worker. Also the page's own part,
// turning the arguments into text. Built by bench/bridge.
//
//   bridge_bench ROUNDS
//
// Prints one row per document size and step: median, minimum and maximum milliseconds.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shell/page_call.h"

namespace {

using Clock = std::chrono::steady_clock;

void row(const char* size, const char* step, int rounds, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < rounds + 2; ++i) {
    const auto start = Clock::now();
    work();
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (i >= 2) ms.push_back(took);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-6s %-44s %9.2f %9.2f %9.2f\n", size, step, ms[ms.size() / 2], ms.front(), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  g_autoptr(JSCContext) context = jsc_context_new();
  std::printf("%-6s %-44s %9s %9s %9s\n", "size", "step (ms)", "median", "min", "max");
  const std::pair<const char*, int> sizes[] = {{"2KB", 2 << 10}, {"1MB", 1 << 20}, {"5MB", 5 << 20}};
  for (const auto& [label, size] : sizes) {
    const std::string setup =
        "{ const line = 'A line of a note, with \"quotes\", a tab\\t and some words in it, é.\\n';"
        "globalThis.args = {id: 'doc-1', path: '/home/u/notes/a.md', content: line.repeat(Math.ceil(" +
        std::to_string(size) + " / line.length)).slice(0, " + std::to_string(size) +
        ")};"
        "globalThis.asObject = {cmd: 'journal_write', args};"
        "globalThis.asText = {cmd: 'journal_write', json: JSON.stringify(args)}; }";
    g_autoptr(JSCValue) ignored = jsc_context_evaluate(context, setup.c_str(), -1);
    g_autoptr(JSCValue) as_object = jsc_context_evaluate(context, "asObject", -1);
    g_autoptr(JSCValue) as_text = jsc_context_evaluate(context, "asText", -1);

    row(label, "page: arguments to JSON text", rounds,
        [&] { g_autoptr(JSCValue) text = jsc_context_evaluate(context, "JSON.stringify(args).length", -1); });
    row(label, "window thread, object form: to JSON + parse", rounds, [&] {
      auto call = quiltpad::read_page_call(as_object);
      if (!call) std::abort();
    });
    row(label, "window thread, text form: take the string", rounds, [&] {
      auto call = quiltpad::read_page_call(as_text);
      if (!call) std::abort();
    });
    auto call = quiltpad::read_page_call(as_text);
    row(label, "worker, text form: parse", rounds, [&] {
      if (!quiltpad::parse_call_args(*call->args_text)) std::abort();
    });
  }
  return 0;
}
