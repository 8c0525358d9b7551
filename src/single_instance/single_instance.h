// One running instance per desktop session, decided on the D-Bus session bus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quiltpad {

class SingleInstance {
 public:
  // Runs on the service's own bus thread, once per "ExecuteCallback" call and
  // one call at a time, with the later launch's argument list and working
  // directory ("" when it had none).
  using Callback = std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;

  enum class Role {
    first_instance,   // owns the bus name and serves the method
    handed_off,       // another instance runs: the caller exits with status 0
    without_service,  // no usable session bus: carry on alone, nothing to report
  };

  // The start-up check. Owns "{identifier}.SingleInstance" when the name is
  // free; otherwise passes `argv` and this process's working directory to the
  // owner and returns once it has answered (or failed to).
  static std::unique_ptr<SingleInstance> start(const std::string& identifier,
                                               const std::vector<std::string>& argv, Callback callback);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  [[nodiscard]] Role role() const { return role_; }

  // Releases the bus name, waiting for the bus's answer, and stops serving.
  // Done by the destructor too; later calls do nothing.
  void release();

 private:
  struct Service;
  SingleInstance(Role role, std::unique_ptr<Service> service);

  Role role_;
  std::unique_ptr<Service> service_;
};

}  // namespace quiltpad
