// Decoding of one channel's raw values out of data records into a buffer of its samples.
//
// Rules:
// - integers: the ceil((shift + bits) / 8) bytes at the first byte (up to 9), never past the
//   record (missing bytes are 0), little-endian (big-endian for types 9 and 10: first byte
//   most significant), shifted right by the bit shift, masked to the bits, sign-extended for
//   the signed types; stored in the width of the target;
// - reals: 32 bits as a single, 64 bits as a double (bytes reversed for types 11 and 12); a
//   real of any other width is stored as -1.0 where the target is a real type;
// - byte arrays and texts: ceil(bits / 8) bytes as they stand, those past the record zero;
// - host texts: the same bytes cut at the first zero byte, from the ANSI code page, as BSTRs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesquon/Catalog.h"

namespace qxfw {
class BstrArena;
}

namespace mesquon {

struct MDFChannelBlock;

struct ChannelDecoder {
  enum class Kind : std::uint8_t { None, Unsigned, Signed, Real32, Real64, RealInvalid, Bytes, HostText };
  Kind kind = Kind::None;
  bool bigEndian = false;
  SampleType target = SampleType::None;  // element type of the buffer (None for host texts)
  std::uint32_t firstByte = 0;
  std::uint32_t loadBytes = 0;   // bytes of the value that lie inside the record
  std::uint32_t valueBytes = 0;  // bytes the value covers (before cutting at the record end)
  std::uint32_t width = 0;       // bytes per element of the buffer
  std::uint16_t bits = 0;
  std::uint8_t shift = 0;
  std::uint64_t mask = 0;
  void* dst = nullptr;           // the sample buffer
  std::size_t elementCount = 0;  // elements of the sample buffer
  // The buffer is too large to stay in the caches (kStreamStoreBytes): its wide elements
  // bypass them on their way to memory. A smaller one (a chunk, read right after) stays cached.
  bool streamStores = false;
  qxfw::BstrArena* texts = nullptr;  // makes the BSTRs of host texts

  // The plan for a channel inside records of recordSize bytes, stored as target (a numeric
  // type, Bytes or String with ceil(bits / 8) bytes per element) into dst. Kind None when the
  // channel's values cannot be stored that way.
  static ChannelDecoder For(const MDFChannelBlock& channel, std::uint32_t recordSize, SampleType target, void* dst,
                            std::size_t elementCount);
  // The same plan into another buffer of the same element type (the next chunk of a stream),
  // without working the channel's layout out again.
  void Retarget(void* buffer, std::size_t count);
  // The plan for a text channel stored as BSTRs (the host's array of elementCount BSTRs), made
  // by arena.
  static ChannelDecoder ForHostText(const MDFChannelBlock& channel, std::uint32_t recordSize, void* dst,
                                    std::size_t elementCount, qxfw::BstrArena& arena);

  // Reference path: the value of one record stored at index. record must have recordSize
  // readable bytes.
  void DecodeOne(const unsigned char* record, std::size_t index) const;
  // Fast path: count records stride bytes apart, stored from index first on. records must
  // have 8 readable bytes past the last record. Gives exactly what DecodeOne gives.
  void DecodeColumn(const unsigned char* records, std::size_t stride, std::size_t count, std::size_t first) const;
  // Sets the numeric elements from index first on to zero (texts stay null).
  void ZeroFrom(std::size_t first) const;
};

// Every decoder over count records: many narrow integers of the same bytes together
// (NarrowFields), the other channels one after another over the whole span. (Cutting the span
// into cache-sized tiles for every channel measured no faster for chunks, and about a fifth
// slower for the host read, whose wide values bypass the caches.)
// The registers that decode narrow fields together: the widest this processor has (Best), or
// one of them by name, for tests that compare them.
enum class NarrowKernel : std::uint8_t { Best, Sse2, Avx2 };
void DecodeRecords(const std::vector<ChannelDecoder>& decoders, const unsigned char* records, std::size_t stride,
                   std::size_t count, std::size_t first, NarrowKernel kernel = NarrowKernel::Best);

// Buffers from this size on are written past the caches.
constexpr std::size_t kStreamStoreBytes = 1u << 20;

// Records are padded by this many bytes for the 8-byte loads of DecodeColumn.
constexpr std::size_t kDecodeLoadPadding = 8;

}  // namespace mesquon
