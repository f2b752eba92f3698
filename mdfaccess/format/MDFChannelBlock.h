// CN block: one channel of a record, with its texts, its conversion and the byte position
// that the record codecs use.
#pragma once

#include <cstdint>

#include "MDFConversionBlock.h"
#include "qxfw/WString.h"

namespace mesquon {

struct MDFChannelBlock {
  qxfw::WString identifier;
  std::uint16_t blockSize = 0;
  std::uint32_t nextChannel = 0;
  std::uint32_t conversion = 0;
  std::uint32_t commentLink = 0;
  std::uint16_t channelType = 0;
  qxfw::WString shortName;
  qxfw::WString description;
  std::uint16_t firstBit = 0;
  std::uint16_t bitCount = 0;
  std::uint16_t dataType = 0;
  std::uint16_t rangeValid = 0;
  double minValue = 0.0;
  double maxValue = 0.0;
  double sampleRate = 0.0;
  std::uint32_t longNameLink = 0;
  qxfw::WString longName;
  qxfw::WString comment;
  std::uint32_t displayNameLink = 0;
  qxfw::WString displayName;
  std::uint16_t additionalByteOffset = 0;
  // Derived: first byte = (first bit + 8 x additional byte offset) / 8 (may pass 65535 on the
  // write side), bit shift = first bit mod 8, byte count = ceil(bits / 8).
  std::uint32_t firstByte = 0;
  std::uint16_t byteCount = 0;
  std::uint16_t bitShift = 0;
  MDFConversionBlock conversionBlock;
  std::int32_t signalIndex = 0;
  std::int32_t timeVectorIndex = 0;

  // Init keeps the comment text.
  void Init();
  // form 2: 222 bytes; 3: 228 bytes; other forms write nothing.
  void Write(int form);
  void WriteLongNameText() const;
  void WriteCommentText() const;
  void WriteDisplayNameText() const;
  // Failure flag; 2049, 2050, 2051, 2052, 2055, 2056 (2057 is recorded and the read succeeds).
  bool Read(std::uint64_t offset);
  void DeriveBytePosition();
};

}  // namespace mesquon
