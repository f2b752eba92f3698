// Sorted records decoded in ranges, each range on a thread of its own with a reader of its own,
// so that copying the records out of the page cache, faulting in the sample buffers and
// decoding are shared out between the cores. Every range writes its own elements of the same
// buffers; the result is the one decoding all records in turn would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockReader.h"
#include "ChannelDecoder.h"
#include "RecordSources.h"

namespace mesquon {

// How many ranges `bytes` of records are decoded in: one for small data and on a machine of
// one core, else one per core up to a few.
unsigned DecodeRangesFor(std::uint64_t bytes);

// Readers of the file for the ranges after the first (which uses the caller's): empty when one
// cannot be opened or finds the file at another size than `like` (replaced meanwhile).
std::vector<BlockReader> OpenRangeReaders(const qxfw::WString& path, const BlockReader& like, unsigned ranges);

// What one range decoded: its records, and the status that ended it early (0 when none did).
struct RangeDecoded {
  std::uint64_t records = 0;
  std::int32_t status = 0;
};

// Records first..first+count-1 of a sorted section (records of recordSize bytes from
// dataOffset on), decoded by every decoder from element `index` on.
RangeDecoded DecodeRange(BlockReader& in, const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                         std::uint32_t recordSize, std::uint64_t first, std::uint64_t count, std::size_t index,
                         SortedChunks::CutRecord cut);

// Records first..first+count-1 decoded in readers.size() + 1 equal ranges (the last takes the
// rest): the first on this thread through in, the others through readers on threads of their
// own, joined before it returns. Element `index` takes record `first`. Host texts of the other
// ranges come from arenas of their own, in this thread's code page. One result per range, in
// order; what a range threw is thrown again once all are joined.
std::vector<RangeDecoded> DecodeRanges(BlockReader& in, std::vector<BlockReader>& readers,
                                       const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                                       std::uint32_t recordSize, std::uint64_t first, std::uint64_t count,
                                       std::size_t index, SortedChunks::CutRecord cut);

// Where ranges, one after another, would have stopped: the records decoded before the first
// range that ended early, and its status (0 when every range was whole).
RangeDecoded FirstStop(const std::vector<RangeDecoded>& ranges, std::uint64_t count);

}  // namespace mesquon
