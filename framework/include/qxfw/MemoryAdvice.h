// Advice to the system about memory that is about to be written whole, such as the sample
// buffers of a file read. The memory stays where it was allocated and keeps its contents;
// where the system has nothing to offer the call does nothing.
#pragma once

#include <cstddef>

#include "qxfw/Export.h"

namespace qxfw {

struct MemoryRange {
  void* start;
  std::size_t bytes;
};

// Backs the ranges with large pages where the system can, and makes their pages present in
// a few calls instead of a fault per small page. Costs nothing measurable for small ranges.
QXFW_API void PrepareForFill(const MemoryRange* ranges, std::size_t count);

}  // namespace qxfw
