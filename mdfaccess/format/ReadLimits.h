// Bounds on what one Read may follow and allocate, derived from the size of the file, so that
// a small crafted file cannot make a read loop through cyclic chains or allocate without end.
// Every well-formed file stays inside them: its blocks occupy distinct bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace mesquon {

// Whether a count of bytes taken from the file can be held in this process's memory at all: a
// 32-bit process cannot hold a block of 4 GiB or more, and must refuse it rather than cut it.
constexpr bool FitsInMemory(std::uint64_t bytes) {
  return bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::size_t>::max());
}

class ReadLimits {
 public:
  // The chains of DG, CG and CN blocks may not visit more block bytes than the file holds
  // (plus this allowance for a last block cut short).
  static constexpr std::uint64_t kBlockAllowance = 4096;
  // Record bytes that the decoders of one read may consume, all data groups together: valid
  // data sections do not overlap, so one pass over each stays within the file.
  static constexpr std::uint64_t kRecordAllowance = 1u << 20;

  // Memory that one read may fill, all of it together: samples, texts (copied at every
  // reference, so a shared text once per channel that links it) and conversion tables (copied
  // per channel). Everything else a read holds is in proportion to the blocks it visits.
  static constexpr std::uint64_t kMemoryBytesPerByte = 64;
  static constexpr std::uint64_t kMemoryAllowance = 64u << 20;
  // What a copied text costs beyond its characters (a string object and its heap block), and
  // how many copies a read keeps of each (the block records and the caller's structure).
  static constexpr std::uint64_t kTextOverhead = 64;
  static constexpr std::uint64_t kCopiesKept = 2;

  // The memory a text of n narrow bytes takes, copies included.
  static constexpr std::uint64_t TextMemory(std::uint64_t n) {
    return kCopiesKept * (2 * n + kTextOverhead);
  }

  void Reset(std::uint64_t fileSize);
  std::uint64_t FileSize() const { return fileSize_; }

  // Counts a DG, CG or CN block of the given least size; false past the block bound.
  [[nodiscard]] bool TakeBlock(std::uint32_t bytes);
  // A table of count entries taking bytes bytes at offset, each costing memoryPerEntry once
  // read: false when its last entry starts past the end of the file, or past the memory bound.
  [[nodiscard]] bool TakeTableEntries(std::uint64_t offset, std::uint64_t bytes, std::uint32_t count,
                                      std::uint64_t memoryPerEntry);
  // Counts a text of that many bytes taken from a block (TextMemory); false past the bound.
  [[nodiscard]] bool TakeTextBytes(std::uint64_t bytes);
  // Counts record bytes read by a decoder; false past the record bound.
  [[nodiscard]] bool TakeRecordBytes(std::uint64_t bytes);
  std::uint64_t RecordBytesLeft() const { return recordBytesLeft_; }
  // Counts sample bytes about to be allocated; false past the memory bound.
  [[nodiscard]] bool TakeSampleBytes(std::uint64_t bytes);

 private:
  std::uint64_t fileSize_ = 0;
  std::uint64_t blockBytesLeft_ = 0;
  std::uint64_t recordBytesLeft_ = 0;
  std::uint64_t memoryLeft_ = 0;

  [[nodiscard]] bool TakeMemory(std::uint64_t bytes);
};

}  // namespace mesquon
