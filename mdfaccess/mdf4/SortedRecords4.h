// Records of a sorted MDF 4 data group, from its logical data stream, in chunks of whole
// records followed by kDecodeLoadPadding readable bytes: what ChannelDecoder::DecodeColumn
// takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "DataStream4.h"

namespace mesquon {

class SortedRecords4 {
 public:
  SortedRecords4(BlockReader& in, std::vector<DataFragment> fragments, std::uint32_t recordSize, std::uint64_t first,
                 std::uint64_t count, std::size_t chunkRecords);
  // Data stored by columns: each record joined from dataBytes of the values' stream and
  // invalBytes of the invalidation bytes' stream.
  SortedRecords4(BlockReader& in, std::vector<DataFragment> values, std::vector<DataFragment> invalid,
                 std::uint32_t dataBytes, std::uint32_t invalBytes, std::uint64_t first, std::uint64_t count,
                 std::size_t chunkRecords);
  // The next records; false when all are delivered or the stream ends (Problem() says why
  // when it ended early).
  [[nodiscard]] bool Next(const unsigned char*& records, std::size_t& count);
  const std::string& Problem() const {
    return !problem_.empty() ? problem_ : stream_.Problem().empty() && invalid_ ? invalid_->Problem() : stream_.Problem();
  }

 private:
  // Takes bytes of the read's memory budget for buffers; false (no records then, Problem()
  // saying why) past it.
  bool Reserve(BlockReader& in, std::uint64_t bytes);
  // The bytes of a record joined from its values and its invalidation bytes; 0 past 32 bits.
  static std::uint32_t JoinedBytes(std::uint32_t dataBytes, std::uint32_t invalBytes);
  bool SkipToFirst();                  // past the records before the first, once
  std::size_t Joined(std::size_t n);  // up to n records joined into buf_; how many

  DataStream4 stream_;
  std::optional<DataStream4> invalid_;  // data stored by columns with invalidation bytes
  std::uint32_t dataBytes_ = 0, invalBytes_ = 0;
  std::vector<unsigned char> values_, flags_;
  std::uint32_t size_;
  std::uint64_t first_;
  std::uint64_t left_;
  std::size_t chunk_;
  bool skipped_ = false;
  std::vector<unsigned char> buf_;
  std::string problem_;
};

}  // namespace mesquon
