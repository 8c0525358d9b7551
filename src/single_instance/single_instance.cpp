#include "single_instance/single_instance.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "single_instance/bus_names.h"

namespace quiltpad {
namespace {

// Answers of the bus's RequestName.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
constexpr int kOwnerGoneRetries = 20;

GDBusConnection* connect_session_bus() {
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  // A connection of our own: its name and object go away with it, and losing
  // the bus does not end the process.
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The bus daemon's answer to RequestName, or 0 when the request failed.
guint32 request_name(GDBusConnection* connection, const std::string& name) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (reply == nullptr) return 0;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  return answer;
}

// False only when the bus says for sure that nobody owns `name`.
bool name_has_owner(GDBusConnection* connection, const std::string& name) {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return true;
  gboolean owned = TRUE;
  g_variant_get(reply, "(b)", &owned);
  return owned != FALSE;
}

std::string valid_text(const std::string& bytes) {
  g_autofree gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  return valid;
}

// This process's working directory as text; "" when unknown or not valid UTF-8.
std::string working_directory() {
  std::error_code error;
  std::string cwd = std::filesystem::current_path(error).string();
  if (error || g_utf8_validate(cwd.data(), static_cast<gssize>(cwd.size()), nullptr) == FALSE) return {};
  return cwd;
}

// Hands this launch to the owner of `name`. False only when the call failed
// and the name has no owner any more (the running instance was ending); any
// other outcome, a refused call included, counts as handed over.
bool call_running_instance(GDBusConnection* connection, const std::string& name, const std::string& path,
                           const std::vector<std::string>& argv) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  for (const std::string& arg : argv) g_variant_builder_add(&args, "s", valid_text(arg).c_str());
  const std::string cwd = working_directory();
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, name.c_str(), path.c_str(), kSingleInstanceInterface, kExecuteCallbackMethod,
      g_variant_new("(ass)", &args, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) return true;
  return name_has_owner(connection, name);
}

void close_connection(GDBusConnection* connection) {
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

}  // namespace

// The first instance's side: the connection that owns the name, and the
// thread whose main context serves the object.
struct SingleInstance::Service {
  GDBusConnection* connection = nullptr;
  std::string bus_name;
  guint registration = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  Callback callback;

  ~Service() {
    if (loop != nullptr) {
      // Quit from inside the loop, so that a loop not yet running cannot miss it.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          [](gpointer data) {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(quit, context);
      g_source_unref(quit);
      if (thread.joinable()) thread.join();
      g_main_loop_unref(loop);
    }
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    if (connection != nullptr) close_connection(connection);
    if (context != nullptr) g_main_context_unref(context);
  }

  static void handle_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // GDBus has checked the method and its signature against the introspection data.
    auto* self = static_cast<Service*>(data);
    if (g_strcmp0(method, kExecuteCallbackMethod) != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "unknown method %s", method);
      return;
    }
    GVariantIter* iter = nullptr;
    const gchar* cwd = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &cwd);
    std::vector<std::string> argv;
    const gchar* arg = nullptr;
    while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
    g_variant_iter_free(iter);
    try {
      self->callback(argv, cwd);
    } catch (...) {
      // Nothing may unwind into GDBus; the caller only waits for the reply.
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Exports the object, its calls to be dispatched on `context`.
  bool export_object(const std::string& path) {
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kSingleInstanceIntrospection, nullptr);
    if (node == nullptr) return false;
    static const GDBusInterfaceVTable vtable = {handle_call, nullptr, nullptr, {}};
    g_main_context_push_thread_default(context);
    registration = g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0], &vtable,
                                                     this, nullptr, nullptr);
    g_main_context_pop_thread_default(context);
    return registration != 0;
  }

  void start_thread() {
    loop = g_main_loop_new(context, FALSE);
    thread = std::thread([this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
  }
};

SingleInstance::SingleInstance(Role role, std::unique_ptr<Service> service)
    : role_(role), service_(std::move(service)) {}

SingleInstance::~SingleInstance() { release(); }

std::unique_ptr<SingleInstance> SingleInstance::start(const std::string& identifier,
                                                      const std::vector<std::string>& argv,
                                                      Callback callback) {
  const std::string bus_name = single_instance_bus_name(identifier);
  const std::string path = single_instance_object_path(bus_name);
  auto without_service = [] {
    return std::unique_ptr<SingleInstance>(new SingleInstance(Role::without_service, {}));
  };

  auto service = std::make_unique<Service>();
  service->connection = connect_session_bus();
  if (service->connection == nullptr) return without_service();
  service->bus_name = bus_name;
  service->callback = std::move(callback);
  service->context = g_main_context_new();
  // The object is in place before the name is ours, so no early call finds it missing.
  if (!service->export_object(path)) return without_service();

  // An owner that ends between our request and our call leaves the name free:
  // then this launch tries again to be the first instance, a few times.
  for (int attempt = 0; attempt < kOwnerGoneRetries; ++attempt) {
    const guint32 answer = request_name(service->connection, bus_name);
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
      service->start_thread();
      return std::unique_ptr<SingleInstance>(new SingleInstance(Role::first_instance, std::move(service)));
    }
    if (answer == 0) return without_service();
    // The name has another owner: this is a later launch. (Our own object
    // stays in place in case the name comes to us; nobody reaches it before.)
    if (call_running_instance(service->connection, bus_name, path, argv)) break;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(Role::handed_off, {}));
}

void SingleInstance::release() {
  if (!service_) return;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      service_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", service_->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  (void)reply;  // nothing in the answer matters; it is only freed
  service_.reset();
}

}  // namespace quiltpad
