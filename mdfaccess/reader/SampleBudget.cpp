#include "SampleBudget.h"

#include <algorithm>
#include <limits>

#include "ElementType.h"
#include "MDFDataGroupBlock.h"

namespace mesquon {

bool GroupFitsFile(const MDFDataGroupBlock& group, std::uint64_t fileSize) {
  const std::uint64_t available = fileSize > group.dataRecords ? fileSize - group.dataRecords : 0;
  const std::uint64_t idBytes = group.recordIdCount == 1 ? 1 : group.recordIdCount == 2 ? 2 : 0;
  std::uint64_t dataBytes = 0, largestRecord = 0, sampleBytes = 0;
  for (const MDFChannelGroupBlock& cg : group.channelGroups) {
    if (cg.recordCount > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;
    // Records of 0 bytes without record IDs take no room in the file.
    const std::uint64_t recordBytes = cg.recordSize + idBytes;
    largestRecord = std::max(largestRecord, recordBytes);
    dataBytes += cg.recordCount * recordBytes;
    std::uint64_t perRecord = 0;
    for (const MDFChannelBlock& cn : cg.channels) {
      const VARTYPE vt = ElementTypeFor(cn.dataType, cn.bitCount);
      perRecord += ElementBytes(vt);
      // A text sample is a BSTR of its own: length, UTF-16 text, terminator, heap overhead.
      if (vt == VT_BSTR) perRecord += 2u * std::min<std::uint64_t>(cn.byteCount, cg.recordSize) + 32;
    }
    sampleBytes += cg.recordCount * perRecord;
  }
  // A group that is not decoded (more than two record IDs) is held to the memory bound only.
  const bool decoded = group.recordIdCount <= 2;
  const std::uint64_t lastRecordCut = largestRecord > 0 ? largestRecord - 1 : 0;
  if (decoded && dataBytes > available + lastRecordCut) return false;
  return sampleBytes <= (decoded ? std::max(available, dataBytes) : available) * kSampleBytesPerDataByte + kSampleAllowance;
}

}  // namespace mesquon
