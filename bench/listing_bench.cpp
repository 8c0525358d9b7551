// Times one listing call inside the process, without the process start that
// quiltpad-invoke adds. Built by bench/listing against the host libraries.
//
//   listing_bench filtered ROOT QUERY   list_dir_filtered
//   listing_bench dir PATH              list_dir
//
// Prints "CALL_MS JSON_MS COUNT": the call alone, the call plus the JSON text
// the page would receive, and the number of entries.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fs_cmds/list_dir.h"
#include "fs_cmds/list_filtered.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "filtered" && argc == 4) || (mode == "dir" && argc == 3))) {
    std::fprintf(stderr, "usage: listing_bench filtered ROOT QUERY | listing_bench dir PATH\n");
    return 2;
  }
  const auto start = Clock::now();
  auto result =
      mode == "filtered" ? quiltpad::list_dir_filtered(argv[2], argv[3]) : quiltpad::list_dir(argv[2]);
  const double call_ms = ms_since(start);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  const std::vector<quiltpad::Entry>& entries = result.value();
  const std::string text = nlohmann::ordered_json(entries).dump();
  const double json_ms = ms_since(start);
  std::printf("%.3f %.3f %zu\n", call_ms, json_ms, entries.size());
  return text.empty() ? 1 : 0;
}
