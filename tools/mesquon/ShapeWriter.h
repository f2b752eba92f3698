// A small MDF 3.30 writer for the shapes that the library's writer does not produce: channels
// at chosen bit positions, and data groups with record IDs whose records of several channel
// groups are interleaved. One data group; channels without conversion blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesquon/QXMDFAccess.h"

namespace mesquon::tool {

struct PlacedChannel {
  std::int32_t signal = -1;   // index into data.signals; -1: the group's time vector
  std::uint32_t firstBit = 0; // within the record's data bytes
};

struct PlacedGroup {
  std::int32_t timeVector = 0;  // index into data.timeVectors; its sampleCount is the record count
  std::uint16_t recordId = 0;
  std::uint16_t recordSize = 0;  // data bytes, without record IDs
  std::uint32_t period = 1;      // one record every period ticks (interleaving order)
  std::vector<PlacedChannel> channels;  // time channel first
};

struct PlacedLayout {
  std::uint16_t recordIds = 0;  // 0, 1 or 2
  std::vector<PlacedGroup> groups;
};

// Writes data with that layout to path. Records go out tick by tick: at tick t every group
// whose period divides t (and that has records left) writes its next record, in group order.
// Returns false when the file cannot be created; throws qxfw::FileException on write errors.
bool WritePlaced(const qxfw::WString& path, const QXTStructMDFData& data, const PlacedLayout& layout,
                 const std::function<void(std::uint64_t done, std::uint64_t total)>& advance);

}  // namespace mesquon::tool
