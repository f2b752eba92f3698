// DG block: a data group, its channel groups and its data records.
#pragma once

#include <cstdint>
#include <vector>

#include "MDFChannelGroupBlock.h"
#include "qxfw/WString.h"

struct QXTStructMDFData;

namespace mesquon {

struct MDFDataGroupBlock {
  qxfw::WString identifier;
  std::uint16_t blockSize = 0;
  std::uint32_t nextDataGroup = 0;
  std::uint32_t firstChannelGroup = 0;
  std::uint32_t dataRecords = 0;
  std::uint16_t channelGroupCount = 0;
  std::uint16_t recordIdCount = 0;
  std::vector<MDFChannelGroupBlock> channelGroups;

  void Init();
  void Write() const;
  // Failure flag; 1537, 1539.
  bool Read(std::uint64_t offset);

  // Record decoders, in the reader. Failure flag; the unsorted decoder fails with 1541.
  bool ReadSortedRecords(QXTStructMDFData& data);
  bool ReadUnsortedRecords(QXTStructMDFData& data);
};

}  // namespace mesquon
