// CC block: a channel's conversion, carried between the file and the channel record.
#pragma once

#include <cstdint>

#include "qxfw/WString.h"

struct QXTStructMDFData;

namespace mesquon {

struct MDFConversionBlock {
  qxfw::WString identifier;
  std::uint16_t blockSize = 0;
  std::uint16_t rangeValid = 0;
  double minValue = 0.0;
  double maxValue = 0.0;
  qxfw::WString unit;
  std::uint16_t conversionType = 0;
  std::uint16_t sizeInfo = 0;

  void Init();
  // The fixed part, the conversion data from data.channels[channel], and for text-range
  // tables the entries' TX blocks.
  void Write(const QXTStructMDFData& data, std::int32_t channel) const;
  // Failure flag; 2305 (no CC block: the channel is Identity), 2306, 2307.
  bool Read(QXTStructMDFData& data, std::uint64_t offset, std::int32_t channel);
};

// CC conversion type, size information and block size for a conversion kind (writer side).
struct ConversionShape {
  std::uint16_t type;
  std::uint16_t sizeInfo;
  std::uint32_t blockSize;  // without the TX blocks of text-range entries
};
ConversionShape ShapeForKind(std::int32_t kind, std::int32_t tableSize);

}  // namespace mesquon
