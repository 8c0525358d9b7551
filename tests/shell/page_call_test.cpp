/*
 * Evaluates JavaScript snippets in a bare JavaScriptCore context, with no web view, and passes the
 * values to read_page_call and then call_args. The first finds the command, the second yields the
 * arguments as JSON, whether they came as text in `json` or as an object in `args`. The table test
 * counts a failure in either step as a rejection, while the last test looks at the steps one by
 * one.
 */
#include "shell/page_call.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace quiltpad {
namespace {

using Json = nlohmann::ordered_json;

// The call read from the value the script `source` evaluates to, with its
// arguments parsed; nothing when the value or its arguments are malformed.
struct Read {
  std::string cmd;
  Json args;
};

std::optional<Read> read(const std::string& source) {
  g_autoptr(JSCContext) context = jsc_context_new();
  g_autoptr(JSCValue) value = jsc_context_evaluate(context, source.c_str(), -1);
  auto call = read_page_call(value);
  if (!call) return std::nullopt;
  auto args = call_args(*call);
  if (!args) return std::nullopt;
  return Read{call->cmd, *args};
}

struct Case {
  const char* name;
  const char* source;
  std::optional<Json> args;  // nothing: rejected as malformed
  // Rows leave this out unless they call something else, as "app.version" does.
  const char* cmd = "journal_write";
};

TEST(PageCall, ReadsBothFormsAndRejectsMalformedOnes) {
  const Json content = {{"id", "a-1"}, {"path", nullptr}, {"content", "# T\n\"q\" \\ é 😀\n"}};
  // A lone surrogate has no UTF-8 form, so both routes must reject it. In the text route it
  // arrives as a plain ASCII escape, which shows up only when the JSON is parsed.
  const Case cases[] = {
      {"arguments as JSON text",
       R"(({cmd: 'journal_write', json: JSON.stringify({id: 'a-1', path: null, content: '# T\n"q" \\ é 😀\n'})}))",
       content},
      {"arguments as an object",
       R"(({cmd: 'journal_write', args: {id: 'a-1', path: null, content: '# T\n"q" \\ é 😀\n'}}))", content},
      {"key order kept from the text", R"(({cmd: 'journal_write', json: '{"z":1,"a":2}'}))",
       Json{{"z", 1}, {"a", 2}}},
      {"null text reads as no arguments", R"(({cmd: 'journal_write', json: 'null'}))", Json::object()},
      {"null object reads as no arguments", R"(({cmd: 'journal_write', args: null}))", Json::object()},
      {"no arguments at all", R"(({cmd: 'app.version'}))", Json::object(), "app.version"},
      {"text that is not JSON", R"(({cmd: 'journal_write', json: '{"id":'}))", std::nullopt},
      {"a lone surrogate escaped in the text",
       R"(({cmd: 'journal_write', json: JSON.stringify({c: '\ud800'})}))", std::nullopt},
      {"a lone surrogate in the object", R"(({cmd: 'journal_write', args: {c: '\ud800'}}))", std::nullopt},
      {"text that is not a string", R"(({cmd: 'journal_write', json: {id: 'a-1'}}))", std::nullopt},
      {"a command that is not a string", R"(({cmd: 7, json: '{}'}))", std::nullopt},
      {"no command", R"(({json: '{}'}))", std::nullopt},
      {"a plain string", R"('{"cmd":"journal_write"}')", std::nullopt},
      {"an array", R"((['journal_write', '{}']))", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = read(c.source);
    ASSERT_EQ(got.has_value(), c.args.has_value());
    // A row that was rejected as expected has no command or arguments to compare.
    if (!got) continue;
    EXPECT_EQ(got->cmd, c.cmd);
    // Comparing the written-out text checks the key order as well: {"z":1,"a":2} must not come
    // back with "a" first.
    EXPECT_EQ(got->args.dump(), c.args->dump());
  }
}

TEST(PageCall, TextArgumentsStayUnparsedUntilAsked) {
  g_autoptr(JSCContext) context = jsc_context_new();
  g_autoptr(JSCValue) value =
      jsc_context_evaluate(context, R"(({cmd: 'save_file', json: '{"path":"/t/a.md","content":"x"}'}))", -1);
  auto call = read_page_call(value);
  ASSERT_TRUE(call);
  ASSERT_TRUE(call->args_text);
  // The text is kept exactly as the page sent it; turning it into JSON is left to call_args.
  EXPECT_EQ(*call->args_text, R"({"path":"/t/a.md","content":"x"})");
  const auto args = call_args(*call);
  ASSERT_TRUE(args);
  EXPECT_EQ((*args)["path"], "/t/a.md");
}

}  // namespace
}  // namespace quiltpad
