// The order in which EnumerateResources lists a module's resources on both systems.
#pragma once

#include <algorithm>
#include <vector>

#include "qxfw/Resource.h"

namespace qxfw::detail {

inline void SortResourceEntries(std::vector<ResourceEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
    if (auto c = a.type <=> b.type; c != 0) return c < 0;
    if (auto c = a.name <=> b.name; c != 0) return c < 0;
    return a.language < b.language;
  });
}

}  // namespace qxfw::detail
