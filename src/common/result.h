// A command's outcome: its value, or the one message text the user is shown.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quiltpad {

// What went wrong, for callers that act on the cause rather than show it.
enum class ErrorKind {
  other,
  not_found,        // no such file or folder
  exists,           // something is already there
  denied,           // no permission
  read_only,        // on a file system mounted read-only
  no_space,         // the disk or the user's quota is full
  not_a_directory,  // a folder was needed
  is_a_directory,   // a file was needed
  invalid_data,     // the bytes are not what they must be (such as text that is not UTF-8)
  invalid_input,    // the call's own arguments or the name given are refused
};

// The name of a kind as the page receives it: "not_found", "no_space", …
const char* error_kind_name(ErrorKind kind);

// The failure side of a Result: a finished, user-facing message and its kind.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;
};

// Value for commands that succeed with nothing to report.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return std::holds_alternative<T>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<T>(state_); }
  [[nodiscard]] T&& value() && { return std::get<T>(std::move(state_)); }
  [[nodiscard]] const std::string& error() const { return std::get<Error>(state_).message; }
  [[nodiscard]] ErrorKind error_kind() const { return std::get<Error>(state_).kind; }
  // The failure whole, to pass on from a caller that fails with it.
  [[nodiscard]] const Error& failure() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

}  // namespace quiltpad
