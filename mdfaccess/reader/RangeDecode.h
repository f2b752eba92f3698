// Sorted records decoded in ranges, each range on a thread of its own with a reader of its own,
// so that copying the records out of the page cache, faulting in the sample buffers and
// decoding are shared out between the cores. Every range writes its own elements of the same
// buffers; the result is the one decoding all records in turn would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "BlockReader.h"
#include "ChannelDecoder.h"
#include "HelperThreads.h"
#include "RecordSources.h"

namespace mesquon {

// How many ranges `bytes` of records are decoded in: one for small data and on a machine of
// one core, else one per core up to a few.
unsigned DecodeRangesFor(std::uint64_t bytes);

// The k-th of n equal ranges of count records: its first record (from 0) and its records (the
// last range takes the rest).
struct RecordShare {
  std::uint64_t from = 0;
  std::uint64_t count = 0;
};
RecordShare SplitRecords(std::uint64_t count, std::size_t n, std::size_t k);

// What one range decoded: its records, and the status that ended it early (0 when none did).
struct RangeDecoded {
  std::uint64_t records = 0;
  std::int32_t status = 0;
};

// Records first..first+count-1 of a sorted section (records of recordSize bytes from
// dataOffset on), decoded by every decoder from element `index` on; read into `buffer` where
// one is given.
RangeDecoded DecodeRange(BlockReader& in, const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                         std::uint32_t recordSize, std::uint64_t first, std::uint64_t count, std::size_t index,
                         SortedChunks::CutRecord cut, RecordBuffer* buffer = nullptr);

// Shares out the decoding of large sorted sections of one file on behalf of its reader. The
// readers of the other ranges are opened when first needed and kept for later sections; when
// they cannot be opened, sharing is not tried again.
class SharedDecoder {
 public:
  explicit SharedDecoder(qxfw::WString path) : path_(std::move(path)) {}

  // Records first..first+count-1 decoded in equal ranges (element `index` takes record
  // `first`) where that pays and the record budget of `in` takes them all. The first range is
  // decoded on this thread through `in`, the others on threads and through readers of their own,
  // joined before it returns; host texts of the other ranges come from arenas of their own, in
  // this thread's code page. What a range threw is thrown again once all are joined. The other
  // ranges' share is charged to the budget of `in` first, so that the budget and the outcome
  // are those of one pass: gives where that pass would have stopped. nullopt when the records
  // are not shared out, for the caller to decode them in turn.
  std::optional<RangeDecoded> Decode(BlockReader& in, const std::vector<ChannelDecoder>& decoders,
                                     std::uint64_t dataOffset, std::uint32_t recordSize, std::uint64_t first,
                                     std::uint64_t count, std::size_t index, SortedChunks::CutRecord cut);

 private:
  qxfw::WString path_;
  std::vector<BlockReader> readers_;
  std::vector<RecordBuffer> buffers_;  // one per range, kept for later sections
  HelperThreads helpers_;
  bool unavailable_ = false;
};

}  // namespace mesquon
