#include "app/app_context.h"

#include <pthread.h>

#include <cstring>
#include <iostream>

#include "app/config.h"

namespace quiltpad {
namespace {

constexpr size_t kContextStack = 8388608;

struct ContextJob {
  bool automation = false;
  std::optional<ShellConfig> result;
};

void* build_cb(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  ShellConfig config;
  config.product_name = config::kProductName;
  config.version = config::kVersion;
  config.identifier = config::kIdentifier;
  config.title = config::kWindowTitle;
  config.window_label = config::kWindowLabel;
  config.width = config::kWindowWidth;
  config.height = config::kWindowHeight;
  config.page_files = embedded_page_files();
  config.automation = job->automation;
  if (!config.page_files.empty()) job->result = std::move(config);
  return nullptr;
}

}  // namespace

std::optional<ShellConfig> build_app_context(bool automation) {
  ContextJob job{automation, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_cb, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "fatal runtime error: unable to create thread with 8MiB stack: " << std::strerror(rc)
              << "\n";
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::cerr << "error: the generated application context failed during its creation\n";
  }
  return job.result;
}

}  // namespace quiltpad
