// The block skeleton of an MDF file as info shows it: data groups and their channel groups with
// record IDs, record counts and record sizes, which the exchange structure does not carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qxfw/WString.h"

namespace mesquon::tool {

struct ChannelGroupLayout {
  std::uint16_t recordId = 0;
  std::uint16_t channelCount = 0;
  std::uint16_t recordSize = 0;
  std::uint32_t recordCount = 0;
};

struct DataGroupLayout {
  std::uint16_t recordIds = 0;
  std::uint32_t dataLink = 0;
  std::vector<ChannelGroupLayout> groups;
};

struct FileLayout {
  std::vector<DataGroupLayout> dataGroups;
  std::string problem;  // why the walk stopped early (a broken link, a cycle), or empty
};

// Walks the DG and CG chains; never follows more links than the file can hold blocks.
FileLayout ReadFileLayout(const qxfw::WString& path);

}  // namespace mesquon::tool
