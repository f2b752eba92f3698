// Decoding of one channel's raw values out of data records into its sample buffer.
//
// Rules (the header of the library documents them for hosts):
// - integers: the ceil((shift + bits) / 8) bytes at the first byte, never past the record
//   (missing bytes are 0), little-endian (big-endian for types 9 and 10: first byte most
//   significant), shifted right by the bit shift, masked to the bits, sign-extended for the
//   signed types; stored in 8, 16 or 32 bits;
// - reals: 32 bits as a single, 64 bits as a double (bytes reversed for types 11 and 12),
//   any other width -1.0; the bit shift is not used;
// - strings: ceil(bits / 8) bytes cut at the first zero byte, from the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qxfw/OleTypes.h"

struct MDFSampleArray;

namespace mesquon {

struct MDFChannelBlock;

struct ChannelDecoder {
  enum class Kind : std::uint8_t { None, Unsigned, Signed, Real32, Real64, RealInvalid, String };
  Kind kind = Kind::None;
  bool bigEndian = false;
  VARTYPE elementType = VT_EMPTY;
  std::uint32_t firstByte = 0;
  std::uint32_t loadBytes = 0;   // bytes of the value that lie inside the record
  std::uint32_t valueBytes = 0;  // bytes the value covers (before cutting at the record end)
  std::uint16_t bits = 0;
  std::uint8_t shift = 0;
  std::uint64_t mask = 0;
  void* dst = nullptr;           // the sample buffer
  std::size_t elementCount = 0;  // elements of the sample buffer

  // The plan for a channel whose samples were allocated, inside records of recordSize bytes.
  static ChannelDecoder For(const MDFChannelBlock& channel, std::uint32_t recordSize, MDFSampleArray& samples);

  // Reference path: the value of one record stored at index. record must have recordSize
  // readable bytes.
  void DecodeOne(const unsigned char* record, std::size_t index, std::u16string& scratch) const;
  // Fast path: count records stride bytes apart, stored from index first on. records must
  // have 8 readable bytes past the last record. Gives exactly what DecodeOne gives.
  void DecodeColumn(const unsigned char* records, std::size_t stride, std::size_t count, std::size_t first,
                    std::u16string& scratch) const;
  // Sets the numeric elements from index first on to zero (texts stay null).
  void ZeroFrom(std::size_t first) const;
};

}  // namespace mesquon
