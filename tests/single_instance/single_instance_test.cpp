/*
 * Runs several SingleInstance objects in one process against a real session bus, where they
 * compete for a name as separate launches would. The first start owns the name and serves calls
 * through its callback; a later start sends its arguments and working folder to the owner and ends
 * up as handed_off. The fixture watches the name over a separate connection. Other cases cover an
 * owner that serves no object, an owner that disappears during the call, and having no bus at all.
 */
#include "single_instance/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "single_instance/bus_names.h"

namespace quiltpad {
namespace {

using Argv = std::vector<std::string>;

// A fresh identifier per test, so runs never meet each other on the bus.
std::string unique_identifier() {
  // The process id separates parallel test programs and the counter separates tests within one:
  // process 4711 starts with org.quiltpad-test.Run4711n1.
  static int counter = 0;
  return "org.quiltpad-test.Run" + std::to_string(getpid()) + "n" + std::to_string(++counter);
}

// What the first instance's callback saw.
struct Calls {
  // Guards both vectors, which are filled on another thread than the one that checks them. They
  // grow together, so the same index in each refers to the same call.
  std::mutex mutex;
  std::vector<std::pair<Argv, std::string>> calls;
  std::vector<std::thread::id> threads;

  // The returned function keeps a pointer to this object, so a Calls has to be declared before the
  // instance that uses it and thus be destroyed after it.
  SingleInstance::Callback callback() {
    return [this](const Argv& argv, const std::string& cwd) {
      std::lock_guard lock(mutex);
      calls.emplace_back(argv, cwd);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

SingleInstance::Callback never_called() {
  // ADD_FAILURE records the failure without returning from the test, so it can be used inside a
  // callback.
  return [](const Argv&, const std::string&) { ADD_FAILURE() << "a later launch must not serve calls"; };
}

// A test's own view of the session bus.
class SingleInstanceBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs a session bus: run under tests/run-with-session";
    }
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(address, nullptr);
    // A connection of the fixture's own, not the process-wide shared one, so it can be closed in
    // TearDown without cutting off other users. The message bus flag makes GLib register it with
    // the daemon, which is needed before calling bus methods.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    ASSERT_NE(bus_, nullptr);
    identifier_ = unique_identifier();
    bus_name_ = single_instance_bus_name(identifier_);
    path_ = single_instance_object_path(bus_name_);
  }

  void TearDown() override {
    // Still null when SetUp skipped or failed before connecting.
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  // Calls the bus daemon; nullptr on an error reply.
  GVariant* call_bus(const char* method, GVariant* args, const char* reply_type) {
    // The call consumes the floating args, while a reply that is returned belongs to the caller
    // and must be unreferenced.
    return g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(reply_type),
                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  }

  bool name_has_owner() {
    GVariant* reply = call_bus("NameHasOwner", g_variant_new("(s)", bus_name_.c_str()), "(b)");
    EXPECT_NE(reply, nullptr);
    if (reply == nullptr) return false;
    // The \"b\" format writes a gboolean, which is as wide as an int, so a C++ bool would be too
    // small here.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
  }

  std::string cwd() const { return std::filesystem::current_path().string(); }

  GDBusConnection* bus_ = nullptr;
  std::string identifier_, bus_name_, path_;
};

TEST_F(SingleInstanceBusTest, FirstLaunchOwnsTheNameAndALaterOneHandsItsArgumentsOver) {
  Calls first_calls;
  // The instance has to stay alive through the whole test, because destroying it gives up the
  // name.
  auto first = SingleInstance::start(identifier_, {"/usr/bin/quiltpad"}, first_calls.callback());
  ASSERT_EQ(first->role(), SingleInstance::Role::first_instance);
  EXPECT_TRUE(name_has_owner());

  const Argv second_argv = {"/opt/quiltpad/quiltpad", "--flag", "notes/a.md", "b.md"};
  auto second = SingleInstance::start(identifier_, second_argv, never_called());
  EXPECT_EQ(second->role(), SingleInstance::Role::handed_off);

  // The call has been answered by the time start returns.
  std::lock_guard lock(first_calls.mutex);
  ASSERT_EQ(first_calls.calls.size(), 1u);
  EXPECT_EQ(first_calls.calls[0].first, second_argv);
  EXPECT_EQ(first_calls.calls[0].second, cwd());
  EXPECT_NE(first_calls.threads[0], std::this_thread::get_id()) << "served on the bus thread";
  EXPECT_TRUE(name_has_owner());
}

TEST_F(SingleInstanceBusTest, ArgumentsThatAreNotUtf8StillHandOver) {
  Calls calls;
  auto first = SingleInstance::start(identifier_, {"quiltpad"}, calls.callback());
  ASSERT_EQ(first->role(), SingleInstance::Role::first_instance);

  auto second = SingleInstance::start(identifier_, {"quiltpad", "caf\xe9.md", ""}, never_called());
  EXPECT_EQ(second->role(), SingleInstance::Role::handed_off);

  std::lock_guard lock(calls.mutex);
  ASSERT_EQ(calls.calls.size(), 1u);
  // The lone byte E9 is not valid UTF-8, which D-Bus strings must be, so it arrives as the
  // replacement character EF BF BD. The trailing empty argument must survive as well.
  EXPECT_EQ(calls.calls[0].first, (Argv{"quiltpad", "caf\xEF\xBF\xBD.md", ""}));
}

TEST_F(SingleInstanceBusTest, IntrospectionDescribesTheOneMethod) {
  auto first = SingleInstance::start(identifier_, {"quiltpad"}, [](const Argv&, const std::string&) {});
  ASSERT_EQ(first->role(), SingleInstance::Role::first_instance);

  GVariant* reply = g_dbus_connection_call_sync(
      bus_, bus_name_.c_str(), path_.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  const gchar* xml = nullptr;
  // With \"&s\" the text is borrowed from the reply, so the reply is released only after the last
  // use of xml.
  g_variant_get(reply, "(&s)", &xml);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  ASSERT_NE(node, nullptr) << xml;
  const GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, "org.SingleInstance.DBus");
  ASSERT_NE(iface, nullptr) << xml;
  // GDBus info arrays end with a null pointer, so entry 0 must be known to exist before entry 1 is
  // read. The argument arrays below follow the same rule.
  ASSERT_NE(iface->methods[0], nullptr);
  EXPECT_EQ(iface->methods[1], nullptr) << "one method only";
  const GDBusMethodInfo* method = iface->methods[0];
  EXPECT_STREQ(method->name, "ExecuteCallback");
  ASSERT_NE(method->in_args[0], nullptr);
  ASSERT_NE(method->in_args[1], nullptr);
  EXPECT_EQ(method->in_args[2], nullptr);
  EXPECT_STREQ(method->in_args[0]->name, "argv");
  EXPECT_STREQ(method->in_args[0]->signature, "as");
  EXPECT_STREQ(method->in_args[1]->name, "cwd");
  EXPECT_STREQ(method->in_args[1]->signature, "s");
  EXPECT_TRUE(method->out_args == nullptr || method->out_args[0] == nullptr) << "the reply carries nothing";
  // The interface and method pointers belong to node, so this comes after all checks on them.
  g_dbus_node_info_unref(node);
  g_variant_unref(reply);

  // A direct call answers with an empty reply; one with other arguments is refused.
  GVariant* empty = g_dbus_connection_call_sync(
      bus_, bus_name_.c_str(), path_.c_str(), "org.SingleInstance.DBus", "ExecuteCallback",
      g_variant_new("(^ass)", std::array<const gchar*, 2>{"quiltpad", nullptr}.data(), "/"),
      G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // The call asked for the type \"()\", and GLib reports a reply of another type as an error, so a
  // non-null result proves both success and an empty reply.
  EXPECT_NE(empty, nullptr);
  if (empty != nullptr) g_variant_unref(empty);
  GError* error = nullptr;
  GVariant* refused = g_dbus_connection_call_sync(
      bus_, bus_name_.c_str(), path_.c_str(), "org.SingleInstance.DBus", "ExecuteCallback",
      g_variant_new("(s)", "/"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  // The string array is left out of this call, so its signature does not match the method's and
  // the caller gets InvalidArgs.
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS))
      << (error ? error->message : "");
  g_clear_error(&error);
}

TEST_F(SingleInstanceBusTest, ReleasedNameGoesToTheNextLaunch) {
  {
    auto first = SingleInstance::start(identifier_, {"quiltpad"}, never_called());
    ASSERT_EQ(first->role(), SingleInstance::Role::first_instance);
    first->release();
    // The object still exists here, so it is release itself and not the destructor that frees the
    // name.
    EXPECT_FALSE(name_has_owner());
    first->release();  // a second release is harmless
  }
  Calls calls;
  auto next = SingleInstance::start(identifier_, {"quiltpad"}, calls.callback());
  ASSERT_EQ(next->role(), SingleInstance::Role::first_instance);
  next.reset();  // going away releases the name too
  EXPECT_FALSE(name_has_owner());
  auto last = SingleInstance::start(identifier_, {"quiltpad"}, never_called());
  EXPECT_EQ(last->role(), SingleInstance::Role::first_instance);
}

TEST_F(SingleInstanceBusTest, QuickLaterLaunchesAreServedOneAtATime) {
  // Counts the callbacks running at this moment, while most_busy keeps the highest count seen.
  // Both are declared before the instance whose callback refers to them.
  std::atomic<int> busy{0};
  std::atomic<int> most_busy{0};
  Calls calls;
  auto record = calls.callback();
  auto first =
      SingleInstance::start(identifier_, {"quiltpad"}, [&](const Argv& argv, const std::string& cwd) {
        const int now = ++busy;
        most_busy = std::max(most_busy.load(), now);
        // Holds each call long enough for the other launches to arrive meanwhile; without the
        // pause they might never overlap and the test would prove little.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        record(argv, cwd);
        --busy;
      });
  ASSERT_EQ(first->role(), SingleInstance::Role::first_instance);

  std::vector<std::thread> launches;
  std::atomic<int> handed_off{0};
  for (const char* file : {"one.md", "two.md", "three.md"}) {
    // The file pointer is copied because the loop variable changes while the thread may still be
    // starting; the other captures outlive the joins.
    launches.emplace_back([&, file] {
      auto later = SingleInstance::start(identifier_, {"quiltpad", file}, never_called());
      if (later->role() == SingleInstance::Role::handed_off) ++handed_off;
    });
  }
  for (auto& launch : launches) launch.join();

  EXPECT_EQ(handed_off, 3);
  // Three launches overlap in time, yet a count above 1 would mean that two callbacks ran
  // together.
  EXPECT_EQ(most_busy, 1);
  std::lock_guard lock(calls.mutex);
  ASSERT_EQ(calls.calls.size(), 3u);
  EXPECT_EQ(calls.threads[0], calls.threads[2]) << "all on the one bus thread";
}

TEST_F(SingleInstanceBusTest, ALaterLaunchWhoseCallFailsStillHandsOff) {
  // The name is held by someone who serves no such object.
  GVariant* reply = call_bus("RequestName", g_variant_new("(su)", bus_name_.c_str(), 4u), "(u)");
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);

  // The fixture's connection owns the name but has no object at the path, so the call gets an
  // error reply. Since the owner is still there, the launch must not try to take its place.
  auto later = SingleInstance::start(identifier_, {"quiltpad", "a.md"}, never_called());
  EXPECT_EQ(later->role(), SingleInstance::Role::handed_off);
}

// An owner of the name that ends, without answering, when the call arrives.
class EndingOwner {
 public:
  // The object is registered before the name is requested, so a caller that finds the name also
  // finds the object. The thread starts last, once everything it uses is in place.
  EndingOwner(const std::string& bus_name, const std::string& path) {
    context_ = g_main_context_new();
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kSingleInstanceIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation*, gpointer data) {
          // The invocation is never answered. Closing the connection makes the bus drop the name,
          // so the caller sees its call fail and the owner gone.
          static_cast<EndingOwner*>(data)->called = true;
          g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // GDBus delivers an object's calls to the context that is the thread default at registration.
    // Pushing context_ for this one step sends them to the helper thread.
    g_main_context_push_thread_default(context_);
    g_dbus_connection_register_object(connection_, path.c_str(), node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_main_context_pop_thread_default(context_);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    thread_ = std::thread([this] {
      while (!stop_) {
        // Does not block, so a change of stop_ is noticed without having to wake the context.
        g_main_context_iteration(context_, FALSE);
        std::this_thread::yield();
      }
    });
  }
  ~EndingOwner() {
    stop_ = true;
    // The thread uses the context until it ends, so it is joined before anything is released.
    thread_.join();
    g_object_unref(connection_);
    g_main_context_unref(context_);
  }

  // Atomic because the helper thread writes it while the test's thread reads it.
  std::atomic<bool> called{false};

 private:
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(SingleInstanceBusTest, ALaunchWhoseRunningInstanceEndsMeanwhileBecomesTheFirstInstance) {
  EndingOwner ending(bus_name_, path_);
  ASSERT_TRUE(name_has_owner());
  Calls calls;
  // This start finds the name taken and makes its call, loses the owner while waiting, and then
  // has to obtain the name itself.
  auto launch = SingleInstance::start(identifier_, {"quiltpad", "kept.md"}, calls.callback());
  EXPECT_TRUE(ending.called);
  EXPECT_EQ(launch->role(), SingleInstance::Role::first_instance)
      << "its file is not lost with the old owner";
  EXPECT_TRUE(name_has_owner());

  auto later = SingleInstance::start(identifier_, {"quiltpad", "next.md"}, never_called());
  EXPECT_EQ(later->role(), SingleInstance::Role::handed_off);
  std::lock_guard lock(calls.mutex);
  // One call is expected, from the later launch: kept.md is the instance's own argument and does
  // not pass through its own callback.
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_EQ(calls.calls[0].first, (Argv{"quiltpad", "next.md"}));
}

// Sets or unsets environment variables for one scope.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied because setenv may invalidate the pointer that getenv returned. An
    // empty optional records that the variable was not set.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // DBUS_SESSION_BUS_ADDRESS is set twice below, so saved_ holds first its original value and
    // later the unreachable address. Going backwards restores that address first and the original
    // last.
    std::reverse(saved_.begin(), saved_.end());  // the oldest value is restored last
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SingleInstanceWithoutBus, NoReachableBusMeansNoServiceAndNoFailure) {
  char runtime[] = "/tmp/quiltpad-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);
  {
    ScopedEnv env;
    // The address is well formed but no socket exists there, so connecting fails.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quiltpad-test-bus");
    auto unreachable = SingleInstance::start(unique_identifier(), {"quiltpad", "a.md"}, never_called());
    EXPECT_EQ(unreachable->role(), SingleInstance::Role::without_service);
    // Releasing is allowed even when no name was ever owned.
    unreachable->release();

    // No address at all, and nothing that could start a bus.
    env.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // Without a display GLib cannot launch a bus through X11, and the empty runtime folder below
    // holds no default bus socket.
    env.set("DISPLAY", nullptr);
    env.set("XDG_RUNTIME_DIR", runtime);
    auto absent = SingleInstance::start(unique_identifier(), {"quiltpad"}, never_called());
    EXPECT_EQ(absent->role(), SingleInstance::Role::without_service);
  }
  // Runs after the scope has restored the environment, so no variable still points at the folder.
  // rmdir removes it only if it is empty.
  rmdir(runtime);
}

}  // namespace
}  // namespace quiltpad
