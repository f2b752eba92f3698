#include "RangeDecode.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string>
#include <thread>

#include "qxfw/BstrArena.h"
#include "qxfw/CodePage.h"

namespace mesquon {

namespace {
// Records from this many bytes on are shared out, between at most this many threads.
constexpr std::uint64_t kSharedDecodeBytes = 4u << 20;
constexpr unsigned kMaxRanges = 4;

std::uint64_t RangeFrom(std::uint64_t count, std::size_t ranges, std::size_t k) { return count / ranges * k; }
std::uint64_t RangeCount(std::uint64_t count, std::size_t ranges, std::size_t k) {
  return k + 1 == ranges ? count - RangeFrom(count, ranges, k) : count / ranges;
}
}  // namespace

unsigned DecodeRangesFor(std::uint64_t bytes) {
  if (bytes < kSharedDecodeBytes) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRanges);
}

std::vector<BlockReader> OpenRangeReaders(const qxfw::WString& path, const BlockReader& like, unsigned ranges) {
  std::vector<BlockReader> readers(ranges > 1 ? ranges - 1 : 0);
  for (BlockReader& r : readers)
    if (!r.Open(path) || r.FileSize() != like.FileSize()) return {};
  return readers;
}

RangeDecoded DecodeRange(BlockReader& in, const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                         std::uint32_t recordSize, std::uint64_t first, std::uint64_t count, std::size_t index,
                         SortedChunks::CutRecord cut) {
  SortedChunks chunks(in, dataOffset, recordSize, first, count, SIZE_MAX, cut);
  const unsigned char* records;
  std::size_t n;
  std::u16string scratch;
  RangeDecoded done;
  while (chunks.Next(records, n)) {
    DecodeRecords(decoders, records, recordSize, n, index + static_cast<std::size_t>(done.records), scratch);
    done.records += n;
  }
  done.status = chunks.Status();
  return done;
}

std::vector<RangeDecoded> DecodeRanges(BlockReader& in, std::vector<BlockReader>& readers,
                                       const std::vector<ChannelDecoder>& decoders, std::uint64_t dataOffset,
                                       std::uint32_t recordSize, std::uint64_t first, std::uint64_t count,
                                       std::size_t index, SortedChunks::CutRecord cut) {
  const std::size_t n = readers.size() + 1;
  // A record cut short is completed from the one before it in its own range: every range
  // holds several records (DecodeRangesFor shares out megabytes only).
  assert(n == 1 || count / n >= 2);
  std::vector<RangeDecoded> done(n);
  std::vector<std::exception_ptr> errors(n);
  const bool texts = std::any_of(decoders.begin(), decoders.end(),
                                 [](const ChannelDecoder& d) { return d.kind == ChannelDecoder::Kind::HostText; });
  const qxfw::ThreadCodePageState codePage = qxfw::CaptureThreadCodePage();
  auto run = [&](std::size_t k) {
    try {
      const std::uint64_t from = RangeFrom(count, n, k);
      const std::uint64_t records = RangeCount(count, n, k);
      const std::size_t at = index + static_cast<std::size_t>(from);
      if (k == 0 || !texts) {
        done[k] = DecodeRange(k ? readers[k - 1] : in, decoders, dataOffset, recordSize, first + from, records, at, cut);
        return;
      }
      // Host texts of the other ranges: made by an arena of the range's own, converted in the
      // code page of the thread that asked for them.
      qxfw::AdoptThreadCodePage(codePage);
      qxfw::BstrArena arena;
      std::vector<ChannelDecoder> own = decoders;
      for (ChannelDecoder& d : own)
        if (d.kind == ChannelDecoder::Kind::HostText) d.texts = &arena;
      done[k] = DecodeRange(readers[k - 1], own, dataOffset, recordSize, first + from, records, at, cut);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < n; ++k) threads.emplace_back(run, k);
    run(0);
  }  // joined here
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  return done;
}

RangeDecoded FirstStop(const std::vector<RangeDecoded>& ranges, std::uint64_t count) {
  const std::size_t n = ranges.size();
  for (std::size_t k = 0; k < n; ++k)
    if (ranges[k].status != 0 || ranges[k].records < RangeCount(count, n, k))
      return {RangeFrom(count, n, k) + ranges[k].records, ranges[k].status};
  return {count, 0};
}

}  // namespace mesquon
