// The names under which the running instance can be reached on the session bus.
#pragma once

#include <string>
#include <string_view>

namespace quiltpad {

inline constexpr const char* kSingleInstanceInterface = "org.SingleInstance.DBus";
inline constexpr const char* kExecuteCallbackMethod = "ExecuteCallback";

// The object's description: one method taking the launch's argv (as) and cwd (s).
extern const char* const kSingleInstanceIntrospection;

// The application identifier followed by ".SingleInstance".
std::string single_instance_bus_name(std::string_view identifier);

// The bus name with "." turned into "/" and "-" into "_", starting with "/".
std::string single_instance_object_path(std::string_view bus_name);

}  // namespace quiltpad
