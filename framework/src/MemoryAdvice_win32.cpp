#include "qxfw/MemoryAdvice.h"

namespace qxfw {

// Large pages on Windows need a privilege that hosts do not hold; the buffers stay as the
// allocator made them.
void PrepareForFill(const MemoryRange* ranges, std::size_t count) {
  (void)ranges;
  (void)count;
}

}  // namespace qxfw
