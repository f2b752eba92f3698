// The values of a VLSD channel by the offsets its records hold: each value is a UINT32 length
// and that many bytes, at its offset in the channel's signal data. The signal data is either
// the stream behind its data link (SD blocks, DZ, DL, HL), read where the offsets point, or the
// records of a VLSD channel group of the same unsorted data group, taken in one pass over that
// group's data. Offsets normally rise: both keep a window that moves forward. An offset behind
// the window is read on its own (a plain fragment: just its bytes; a compressed one: inflated
// again) or, for a channel group, by a new pass, and remembered, for writers that store a
// repeated value once and point at it again. Everything read is charged to the reader's record
// budget, so that offsets jumping back and forth end the values instead of the time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DataStream4.h"
#include "UnsortedRecords4.h"
#include "mesquon/Span.h"

namespace mesquon {

class SignalData4 {
 public:
  // Signal data behind a data link, as its fragments.
  SignalData4(BlockReader& in, std::vector<DataFragment> fragments);
  // Signal data in the VLSD channel group layout[vlsdGroup] of an unsorted data group.
  SignalData4(BlockReader& in, std::vector<DataFragment> dataFragments, std::uint8_t idBytes,
              std::vector<Unsorted4Group> layout, std::size_t vlsdGroup);

  // The bytes of the value at offset, valid until the next call. False when it cannot be read
  // (Problem() says why); every later call fails alike.
  [[nodiscard]] bool Value(std::uint64_t offset, Span<const unsigned char>& value);
  const std::string& Problem() const { return problem_; }

 private:
  // n contiguous bytes of the signal data at `at`, or nullptr (problem_ set).
  const unsigned char* Fetch(std::uint64_t at, std::size_t n);
  const unsigned char* FetchFragments(std::uint64_t at, std::size_t n);
  const unsigned char* FetchPiece(std::size_t fragment, std::uint64_t at, std::size_t n);
  const unsigned char* FetchGroup(std::uint64_t at, std::size_t n);
  bool Fail(std::string why);

  BlockReader& in_;
  std::string problem_;
  // Data-link form: the fragments, where each begins in the signal data, and its total.
  std::vector<DataFragment> fragments_;
  std::vector<std::uint64_t> starts_;
  std::uint64_t total_ = 0;
  // The window: bytes [windowStart_, windowStart_ + window_.size()) of the signal data.
  std::vector<unsigned char> window_;
  std::uint64_t windowStart_ = 0;
  // Inflated compressed fragments: the two used last.
  struct Inflated {
    std::size_t fragment = SIZE_MAX;
    std::vector<unsigned char> bytes;
    std::uint64_t used = 0;
  };
  Inflated inflated_[2];
  std::uint64_t uses_ = 0;
  std::vector<unsigned char> work_, single_, joined_;
  // Values read behind the furthest offset so far, by offset (at most kRememberedBytes each).
  static constexpr std::size_t kRememberedBytes = 4096;
  struct Remembered {
    std::uint64_t offset = UINT64_MAX;
    std::vector<unsigned char> bytes;
  };
  std::array<Remembered, 64> remembered_;
  std::uint64_t furthest_ = 0;
  // Channel-group form: the pass over the data group and what it has delivered so far.
  std::vector<DataFragment> dataFragments_;
  std::uint8_t idBytes_ = 0;
  std::vector<Unsorted4Group> layout_;
  std::size_t vlsdGroup_ = 0;
  std::optional<UnsortedRecords4> pass_;
  std::uint64_t passDelivered_ = 0;  // bytes of the concatenation delivered by the pass
  bool passEnded_ = false;
  bool grouped_ = false;
};

}  // namespace mesquon
