#include "fs_cmds/sort_order.h"

#include <algorithm>
#include <string>
#include <utility>

#include "fs_cmds/lower_case.h"

namespace quiltpad {

void sort_entries(std::vector<Entry>& entries) {
  // Each key is computed once; the sort then moves only small records.
  struct Keyed {
    bool is_dir;
    std::string key;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    keyed.push_back({entries[i].is_dir, lower_case(entries[i].name), i});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.key < b.key;  // std::string compares bytes as unsigned values
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

}  // namespace quiltpad
