// The physical limits that the benchmarks are held against: streaming a file out of the page
// cache (what cat does), writing the same number of bytes to a new file (what dd does), and
// writing as many bytes into memory the process has never touched (what any read that hands
// over new sample buffers pays beside cat).
#pragma once

#include <cstdint>
#include <string>

namespace mesquon::bench {

// Seconds to read the whole file through a small reused buffer.
double SecondsToStream(const std::string& path);
// Seconds to create path and write bytes to it in large blocks.
double SecondsToWrite(const std::string& path, std::uint64_t bytes);
// Seconds to map bytes of new memory, advised for large pages, and write each byte once; the
// memory is released after the clock stops.
double SecondsToFill(std::uint64_t bytes);

}  // namespace mesquon::bench
