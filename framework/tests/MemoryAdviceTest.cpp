// Advice about memory is only advice: whatever the system does with it, every byte of the
// advised buffers and of their neighbours keeps its value.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qxfw/MemoryAdvice.h"

TEST(MemoryAdvice, PreparedBuffersAndTheirNeighboursKeepTheirBytes) {
  // Sizes around the 2 MiB large page, so that regions straddle buffers and neighbours.
  const std::size_t sizes[] = {3u << 20, 70000, (2u << 20) + 4096, 5u << 20, 100};
  std::vector<std::unique_ptr<unsigned char[]>> buffers, neighbours;
  std::vector<qxfw::MemoryRange> ranges;
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    buffers.emplace_back(new unsigned char[sizes[k]]);
    neighbours.emplace_back(new unsigned char[64]);
    for (std::size_t i = 0; i < sizes[k]; i += 997) buffers.back()[i] = static_cast<unsigned char>(k * 31 + i);
    for (std::size_t i = 0; i < 64; ++i) neighbours.back()[i] = static_cast<unsigned char>(0xA0 + k);
    ranges.push_back({buffers.back().get(), sizes[k]});
  }
  qxfw::PrepareForFill(ranges.data(), ranges.size());
  qxfw::PrepareForFill(nullptr, 0);
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    for (std::size_t i = 0; i < sizes[k]; i += 997)
      ASSERT_EQ(buffers[k][i], static_cast<unsigned char>(k * 31 + i)) << "buffer " << k << " byte " << i;
    for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(neighbours[k][i], 0xA0 + k) << "neighbour " << k;
  }
}
