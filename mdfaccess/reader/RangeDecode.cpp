#include "RangeDecode.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string>
#include <thread>

#include "ThreadTexts.h"
#include "qxfw/CodePage.h"

namespace mesquon {

namespace {
// Records from this many bytes on are shared out, between at most this many threads.
constexpr std::uint64_t kSharedDecodeBytes = 1u << 20;
constexpr unsigned kMaxRanges = 4;
}  // namespace

RecordShare SplitRecords(std::uint64_t count, std::size_t n, std::size_t k) {
  assert(n > 0 && k < n);
  const std::uint64_t from = count / n * k;
  return {from, k + 1 == n ? count - from : count / n};
}

unsigned DecodeRangesFor(std::uint64_t bytes) {
  if (bytes < kSharedDecodeBytes) return 1;
  // Asked once: the count comes from a file of the system's each time (asked for every chunk).
  static const unsigned ranges = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRanges);
  return ranges;
}

namespace {

// Readers of the file for the ranges after the first (which uses the caller's): empty when one
// cannot be opened or finds the file at another size than `like` (replaced meanwhile).
std::vector<BlockReader> OpenRangeReaders(const qxfw::WString& path, const BlockReader& like, unsigned ranges) {
  std::vector<BlockReader> readers(ranges > 1 ? ranges - 1 : 0);
  for (BlockReader& r : readers)
    if (!r.Open(path) || r.FileSize() != like.FileSize()) return {};
  return readers;
}

}  // namespace

RangeDecoded DecodeRange(BlockReader& in, const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                         std::uint32_t recordSize, std::uint64_t first, std::uint64_t count, std::size_t index,
                         SortedChunks::CutRecord cut, RecordBuffer* buffer) {
  SortedChunks chunks(in, dataOffset, recordSize, first, count, SIZE_MAX, cut, buffer);
  const unsigned char* records;
  std::size_t n;
  RangeDecoded done;
  while (chunks.Next(records, n)) {
    DecodeRecords(decoders, records, recordSize, n, index + static_cast<std::size_t>(done.records));
    done.records += n;
  }
  done.status = chunks.Status();
  return done;
}

namespace {

// Records first..first+count-1 decoded in readers.size() + 1 equal ranges: the first on this
// thread through in, the others through readers on the helpers' threads, all done before it
// returns. Element `index` takes record `first`. Host texts of the other ranges come from
// arenas of their own, in this thread's code page. One result per range, in order; what a
// range threw is thrown again once all are joined.
std::vector<RangeDecoded> DecodeRanges(HelperThreads& helpers, BlockReader& in, std::vector<BlockReader>& readers,
                                       std::vector<RecordBuffer>& buffers,
                                       const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                                       std::uint32_t recordSize, std::uint64_t first, std::uint64_t count,
                                       std::size_t index, SortedChunks::CutRecord cut) {
  const std::size_t n = readers.size() + 1;
  // A record cut short is completed from the one before it in its own range: every range
  // holds several records (DecodeRangesFor shares out megabytes only).
  assert(n == 1 || count / n >= 2);
  std::vector<RangeDecoded> done(n);
  std::vector<std::exception_ptr> errors(n);
  const bool texts = ThreadTexts::AnyText(decoders);
  const qxfw::ThreadCodePageState codePage = qxfw::CaptureThreadCodePage();
  auto run = [&](std::size_t k) {
    try {
      const auto [from, records] = SplitRecords(count, n, k);
      const std::size_t at = index + static_cast<std::size_t>(from);
      if (k == 0 || !texts) {
        done[k] = DecodeRange(k ? readers[k - 1] : in, decoders, dataOffset, recordSize, first + from, records, at, cut,
                              &buffers[k]);
        return;
      }
      ThreadTexts own(codePage);
      done[k] = DecodeRange(readers[k - 1], own.Own(decoders), dataOffset, recordSize, first + from, records, at, cut,
                            &buffers[k]);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  helpers.Run(n, run);
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  return done;
}

// Where ranges, one after another, would have stopped: the records decoded before the first
// range that ended early, and its status (0 when every range was whole).
RangeDecoded FirstStop(const std::vector<RangeDecoded>& ranges, std::uint64_t count) {
  const std::size_t n = ranges.size();
  for (std::size_t k = 0; k < n; ++k) {
    const RecordShare share = SplitRecords(count, n, k);
    if (ranges[k].status != 0 || ranges[k].records < share.count) return {share.from + ranges[k].records, ranges[k].status};
  }
  return {count, 0};
}

}  // namespace

std::optional<RangeDecoded> SharedDecoder::Decode(BlockReader& in, const std::vector<ChannelDecoder>& decoders,
                                                  std::uint64_t dataOffset, std::uint32_t recordSize,
                                                  std::uint64_t first, std::uint64_t count, std::size_t index,
                                                  SortedChunks::CutRecord cut) {
  // Records of no bytes have nothing to share out.
  if (unavailable_ || recordSize == 0 || count > UINT64_MAX / recordSize) return std::nullopt;
  const std::uint64_t bytes = count * recordSize;
  const unsigned ranges = DecodeRangesFor(bytes);
  // A budget that could stop the records part way stops them where one pass would.
  if (ranges < 2 || bytes > in.Limits().RecordBytesLeft()) return std::nullopt;
  if (readers_.size() + 1 != ranges) {
    readers_ = OpenRangeReaders(path_, in, ranges);
    if (readers_.empty()) {
      unavailable_ = true;
      return std::nullopt;
    }
  }
  // The first range is charged as the caller's reader reads it; the others here, so that they
  // need no budget of their own.
  if (!in.Limits().TakeRecordBytes(bytes - SplitRecords(count, ranges, 0).count * recordSize)) return std::nullopt;
  for (BlockReader& r : readers_) r.Limits().Reset(r.FileSize());
  buffers_.resize(ranges);
  return FirstStop(DecodeRanges(helpers_, in, readers_, buffers_, decoders, dataOffset, recordSize, first, count, index, cut),
                   count);
}

}  // namespace mesquon
