#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "qxfw/MemoryAdvice.h"

#ifndef MADV_POPULATE_WRITE
#  define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and the pages fault in
#endif
#ifndef MADV_COLLAPSE
#  define MADV_COLLAPSE 25  // Linux 6.1; older kernels refuse it and the advice stays a hint
#endif

namespace qxfw {

namespace {
// The large page of x86-64 and ARM64 with 4 KiB pages.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
}  // namespace

void PrepareForFill(const MemoryRange* ranges, std::size_t count) {
#if defined(MADV_HUGEPAGE)
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto small = static_cast<std::uintptr_t>(page);
  // Whole pages around each range; neighbouring allocations are left as they are, only
  // advised (advice never changes contents).
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
  for (std::size_t i = 0; i < count; ++i) {
    const MemoryRange& r = ranges[i];
    if (!r.start || r.bytes == 0) continue;
    const auto b = reinterpret_cast<std::uintptr_t>(r.start);
    spans.emplace_back(b / small * small, (b + r.bytes + small - 1) / small * small);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> merged;
  for (const auto& s : spans) {
    if (!merged.empty() && s.first <= merged.back().second) merged.back().second = std::max(merged.back().second, s.second);
    else merged.push_back(s);
  }
  for (const auto& [b, e] : merged) {
    ::madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
    // Large pages the faults will not give: those regions whose first small page the
    // allocator has already touched. Only regions wholly inside the ranges, so that no
    // memory outside them becomes resident.
    for (std::uintptr_t h = (b + kLargePage - 1) / kLargePage * kLargePage; h + kLargePage <= e; h += kLargePage)
      ::madvise(reinterpret_cast<void*>(h), kLargePage, MADV_COLLAPSE);
  }
  // The small pages left, made present in one call each instead of a fault each: only pages
  // wholly inside a range.
  for (std::size_t i = 0; i < count; ++i) {
    const MemoryRange& r = ranges[i];
    if (!r.start) continue;
    const auto b = (reinterpret_cast<std::uintptr_t>(r.start) + small - 1) / small * small;
    const auto e = (reinterpret_cast<std::uintptr_t>(r.start) + r.bytes) / small * small;
    if (b < e) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
  }
#else
  (void)ranges;
  (void)count;
#endif
}

}  // namespace qxfw
