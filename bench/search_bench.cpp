// Times one folder search inside the process, without the process start that
// quiltpad-invoke adds. Built by bench/search against the host libraries.
//
//   search_bench ROOT QUERY
//
// Ignores case, as the page always asks. Prints "CALL_MS JSON_MS HITS
// TRUNCATED": the call alone, the call plus the JSON text the page would
// receive, the number of hits and 1 when the search stopped at its limit.
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "fs_cmds/search_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: search_bench ROOT QUERY\n");
    return 2;
  }
  const auto start = Clock::now();
  auto result = quiltpad::search_dir(argv[1], argv[2], /*case_sensitive=*/false);
  const double call_ms = ms_since(start);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  const std::string text = nlohmann::ordered_json(result.value()).dump();
  const double json_ms = ms_since(start);
  std::printf("%.3f %.3f %zu %d\n", call_ms, json_ms, result.value().hits.size(),
              result.value().truncated ? 1 : 0);
  return text.empty() ? 1 : 0;
}
