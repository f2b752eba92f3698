// One data group of a file being written: a time vector and the signals that use it.
#pragma once

#include <cstdint>
#include <vector>

namespace mesquon {

struct MDFWriteGroup {
  std::int32_t memberCount = 1;             // channels of the group, the time channel included
  std::vector<std::int32_t> signalIndices;  // ascending indices into signals
};

}  // namespace mesquon
