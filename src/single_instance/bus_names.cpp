/*
 * Gives both sides of a launch the same D-Bus names: the first instance exports its object under
 * them and a later launch calls it there, so both must pass the same identifier.
 */
#include "single_instance/bus_names.h"

namespace quiltpad {

const char* const kSingleInstanceIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg name='argv' type='as' direction='in'/>"
    "      <arg name='cwd' type='s' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

std::string single_instance_bus_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view bus_name) {
  std::string path;
  path.reserve(bus_name.size() + 1);
  if (!bus_name.starts_with('/')) path += '/';
  for (const char c : bus_name) {
    // "org.my-app.SingleInstance" becomes "/org/my_app/SingleInstance"; D-Bus allows no "-" in an
    // object path.
    path += c == '.' ? '/' : c == '-' ? '_' : c;
  }
  return path;
}

}  // namespace quiltpad
