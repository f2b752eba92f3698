// The record decoders: sorted data groups (records back to back) and unsorted ones (records
// of several channel groups interleaved, each behind a record ID).
#include <algorithm>
#include <cstring>
#include <vector>

#include "ChannelDecoder.h"
#include "LibraryState.h"
#include "MDFDataGroupBlock.h"
#include "mesquon/QXMDFAccess.h"

namespace mesquon {

namespace {

// Records are read this many bytes at a time, never one system call per record; small
// enough that a chunk stays in the core's cache while every channel is taken out of it.
constexpr std::size_t kChunkBytes = 512u << 10;
// Records of one channel group of an unsorted data group decoded together.
constexpr std::size_t kBatchBytes = 128u << 10;
// Room behind a chunk for the 8-byte loads of the column decoders.
constexpr std::size_t kLoadPadding = 8;

MDFSampleArray& SamplesOf(QXTStructMDFData& data, const MDFChannelBlock& channel) {
  // Every non-data channel was mapped into a time vector of its own.
  return channel.channelType == 0 ? data.signals[channel.signalIndex].samples
                                  : data.timeVectors[channel.timeVectorIndex].samples;
}

std::vector<ChannelDecoder> DecodersOf(QXTStructMDFData& data, const MDFChannelGroupBlock& group) {
  std::vector<ChannelDecoder> decoders;
  decoders.reserve(group.channels.size());
  for (const MDFChannelBlock& channel : group.channels) {
    ChannelDecoder d = ChannelDecoder::For(channel, group.recordSize, SamplesOf(data, channel));
    if (d.kind != ChannelDecoder::Kind::None) decoders.push_back(d);
  }
  return decoders;
}

// Sequential reader over a data section, in large chunks.
class ChunkReader {
 public:
  explicit ChunkReader(std::uint64_t start) : buf_(kChunkBytes) { readFile.Seek(start); }
  bool Byte(unsigned char& out) {
    if (pos_ == fill_ && !Refill()) return false;
    out = buf_[pos_++];
    return true;
  }
  // Copies up to n bytes; returns how many the file still held.
  std::size_t Bytes(unsigned char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      if (pos_ == fill_ && !Refill()) break;
      const std::size_t k = std::min(n - done, fill_ - pos_);
      if (out) std::memcpy(out + done, buf_.data() + pos_, k);
      pos_ += k;
      done += k;
    }
    return done;
  }

 private:
  bool Refill() {
    fill_ = readFile.Read(buf_.data(), buf_.size());
    pos_ = 0;
    return fill_ > 0;
  }
  std::vector<unsigned char> buf_;
  std::size_t pos_ = 0, fill_ = 0;
};

}  // namespace

bool MDFDataGroupBlock::ReadSortedRecords(QXTStructMDFData& data) {
  if (channelGroups.empty()) return false;  // nothing to decode
  const MDFChannelGroupBlock& group = channelGroups.front();
  const std::vector<ChannelDecoder> decoders = DecodersOf(data, group);
  const std::size_t size = group.recordSize;
  const std::size_t total = group.recordCount;
  if (decoders.empty() || total == 0) return false;
  const std::size_t chunk =
      std::min(total, std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(size, 1)));
  // Slot 0 holds the previous record: where the file ends inside a record, the bytes that
  // were not read keep the previous record's values (zero before the first record).
  std::vector<unsigned char> buf((chunk + 1) * size + kLoadPadding, 0);
  std::u16string scratch;
  readFile.Seek(dataRecords);
  for (std::size_t first = 0; first < total; first += chunk) {
    const std::size_t count = std::min(chunk, total - first);
    const std::size_t want = count * size;
    unsigned char* records = buf.data() + size;
    const std::size_t got = want ? readFile.Read(records, want) : 0;
    // records[i - size], addressed from the buffer's start: i may be below size.
    for (std::size_t i = got; i < want; ++i) records[i] = buf[i];
    for (const ChannelDecoder& d : decoders) d.DecodeColumn(records, size, count, first, scratch);
    if (size) std::memmove(buf.data(), records + (count - 1) * size, size);
  }
  return false;
}

bool MDFDataGroupBlock::ReadUnsortedRecords(QXTStructMDFData& data) {
  const std::size_t m = channelGroups.size();
  // The first channel group of each one-byte record ID; IDs above 255 never match.
  constexpr std::uint16_t kNoGroup = 0xFFFF;
  std::uint16_t groupOfId[256];
  std::fill(std::begin(groupOfId), std::end(groupOfId), kNoGroup);
  for (std::size_t g = m; g-- > 0;)
    if (channelGroups[g].recordId < 256) groupOfId[channelGroups[g].recordId] = static_cast<std::uint16_t>(g);

  std::vector<std::vector<ChannelDecoder>> decoders(m);
  std::vector<std::uint32_t> counter(m, 0);
  std::size_t complete = 0;
  for (std::size_t g = 0; g < m; ++g) {
    decoders[g] = DecodersOf(data, channelGroups[g]);
    if (channelGroups[g].recordCount == 0) ++complete;
  }
  // Each group's records are gathered back to back and decoded a batch at a time, column by
  // column, as in a sorted group.
  struct Batch {
    std::vector<unsigned char> records;
    std::size_t capacity = 0, count = 0;
    std::uint32_t first = 0;  // sample index of the batch's first record
  };
  std::vector<Batch> batches(m);
  for (std::size_t g = 0; g < m; ++g) {
    const std::size_t size = channelGroups[g].recordSize;
    const std::size_t wanted = std::max<std::size_t>(1, kBatchBytes / std::max<std::size_t>(size, 1));
    batches[g].capacity = std::min<std::size_t>(wanted, channelGroups[g].recordCount);
  }
  std::u16string scratch;
  auto flush = [&](std::size_t g) {
    Batch& b = batches[g];
    for (const ChannelDecoder& d : decoders[g])
      d.DecodeColumn(b.records.data(), channelGroups[g].recordSize, b.count, b.first, scratch);
    b.first += static_cast<std::uint32_t>(b.count);
    b.count = 0;
  };
  ChunkReader in(dataRecords);
  const std::size_t trailer = recordIdCount == 2 ? 1 : 0;
  // Samples past the records found are zero, whether the group succeeds or fails.
  auto finish = [&] {
    for (std::size_t g = 0; g < m; ++g) {
      if (batches[g].count) flush(g);
      for (const ChannelDecoder& d : decoders[g]) d.ZeroFrom(counter[g]);
    }
  };
  while (complete < m) {
    unsigned char id;
    // Data that ends before every channel group has its records fails the group.
    if (!in.Byte(id) || groupOfId[id] == kNoGroup) {
      lastStatus = kStatusUnknownRecordId;
      finish();
      return true;
    }
    const std::size_t g = groupOfId[id];
    const MDFChannelGroupBlock& group = channelGroups[g];
    if (counter[g] >= group.recordCount) {
      // A surplus record is skipped whole, so the next record ID is read where it stands.
      lastStatus = kStatusSurplusRecord;
      in.Bytes(nullptr, group.recordSize + trailer);
      continue;
    }
    Batch& b = batches[g];
    if (b.records.empty()) b.records.resize(b.capacity * group.recordSize + kLoadPadding);
    // A record cut short by the end of the file keeps zeros for its missing bytes.
    unsigned char* slot = b.records.data() + b.count * group.recordSize;
    const std::size_t got = in.Bytes(slot, group.recordSize);
    std::memset(slot + got, 0, group.recordSize - got);
    in.Bytes(nullptr, trailer);
    if (++b.count == b.capacity) flush(g);
    if (++counter[g] == group.recordCount) ++complete;
  }
  finish();
  return false;
}

}  // namespace mesquon
