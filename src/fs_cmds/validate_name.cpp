/*
 * Tests a proposed name against three refusals in turn and reports a failure as invalid input.
 */
#include "fs_cmds/validate_name.h"

namespace quiltpad {

Status validate_name(std::string_view name) {
  if (name.empty()) return Error{"Name cannot be empty", ErrorKind::invalid_input};
  // Just these exact names are refused; "..." and ".hidden" pass.
  if (name == "." || name == "..") return Error{"Name cannot be '.' or '..'", ErrorKind::invalid_input};
  if (name.find_first_of("/\\") != std::string_view::npos)
    return Error{"Name cannot contain path separators", ErrorKind::invalid_input};
  return ok_status();
}

}  // namespace quiltpad
