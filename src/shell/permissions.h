// Which shell services and commands the page in the window `main` may call.
#pragma once

#include <string_view>

namespace quiltpad {

enum class Permission {
  granted,  // the call may run
  denied,   // a service that exists but the page may not use
  unknown,  // no such service
};

// Permission of a shell service name such as "window.set_title", as the
// bridge table of the services gives it. Program commands are granted
// separately by the dispatcher's table.
Permission service_permission(std::string_view name);

}  // namespace quiltpad
