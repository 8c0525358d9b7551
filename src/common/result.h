// A command's outcome: its value, or the one message text the user is shown.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quiltpad {

// The failure side of a Result: a finished, user-facing message.
struct Error {
  std::string message;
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

 private:
  std::variant<T, Error> state_;
};

using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

}  // namespace quiltpad
