#include "SortedRecords4.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "ChannelDecoder.h"

namespace mesquon {

namespace {
// Records are taken this many bytes at a time (cache sized, as for MDF 3 data).
constexpr std::size_t kChunkBytes = 512u << 10;
}  // namespace

SortedRecords4::SortedRecords4(BlockReader& in, std::vector<DataFragment> fragments, std::uint32_t recordSize,
                               std::uint64_t first, std::uint64_t count, std::size_t chunkRecords)
    : stream_(in, std::move(fragments)), size_(recordSize), first_(first), left_(count) {
  chunk_ = std::min(std::max<std::size_t>(1, chunkRecords), std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(size_, 1)));
  chunk_ = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, std::max<std::uint64_t>(count, 1)));
  if (!Reserve(in, std::uint64_t{chunk_} * size_)) return;
  buf_.assign(chunk_ * size_ + kDecodeLoadPadding, 0);
}

std::uint32_t SortedRecords4::JoinedBytes(std::uint32_t dataBytes, std::uint32_t invalBytes) {
  const std::uint64_t joined = std::uint64_t{dataBytes} + invalBytes;
  return joined > UINT32_MAX ? 0 : static_cast<std::uint32_t>(joined);
}

bool SortedRecords4::Reserve(BlockReader& in, std::uint64_t bytes) {
  if (in.Limits().TakeSampleBytes(bytes)) return true;
  problem_ = "records of " + std::to_string(size_) + " bytes take more memory than a file of this size may";
  left_ = 0;
  return false;
}

SortedRecords4::SortedRecords4(BlockReader& in, std::vector<DataFragment> values, std::vector<DataFragment> invalid,
                               std::uint32_t dataBytes, std::uint32_t invalBytes, std::uint64_t first, std::uint64_t count,
                               std::size_t chunkRecords)
    : SortedRecords4(in, std::move(values), JoinedBytes(dataBytes, invalBytes), first, count, chunkRecords) {
  // The catalog reads no such records (it says they are too large); should one come here all
  // the same, it delivers nothing and says why.
  if (size_ == 0 && (dataBytes | invalBytes) != 0) {
    assert(!"records wider than 32 bits reached the sorter");
    problem_ = "records of " + std::to_string(dataBytes + std::uint64_t{invalBytes}) + " bytes are too large to read";
    left_ = 0;
    return;
  }
  if (invalBytes == 0 || left_ == 0) return;  // the values are the records, or there are none
  // The values and the flags apart, besides the joined records.
  if (!Reserve(in, std::uint64_t{chunk_} * size_)) return;
  invalid_.emplace(in, std::move(invalid));
  dataBytes_ = dataBytes;
  invalBytes_ = invalBytes;
  values_.resize(chunk_ * dataBytes_);
  flags_.resize(chunk_ * invalBytes_);
}

bool SortedRecords4::SkipToFirst() {
  if (skipped_) return true;
  skipped_ = true;
  if (!invalid_) return stream_.Skip(first_ * size_) == first_ * size_;
  return stream_.Skip(first_ * dataBytes_) == first_ * dataBytes_ && invalid_->Skip(first_ * invalBytes_) == first_ * invalBytes_;
}

std::size_t SortedRecords4::Joined(std::size_t n) {
  const std::size_t values = stream_.Read(values_.data(), n * dataBytes_) / std::max<std::uint32_t>(dataBytes_, 1);
  const std::size_t flags = invalid_->Read(flags_.data(), n * invalBytes_) / invalBytes_;
  const std::size_t whole = dataBytes_ ? std::min(values, flags) : flags;
  for (std::size_t i = 0; i < whole; ++i) {
    unsigned char* r = buf_.data() + i * size_;
    std::memcpy(r, values_.data() + i * dataBytes_, dataBytes_);
    std::memcpy(r + dataBytes_, flags_.data() + i * invalBytes_, invalBytes_);
  }
  return whole;
}

bool SortedRecords4::Next(const unsigned char*& records, std::size_t& count) {
  if (left_ == 0 || size_ == 0) return false;
  if (!SkipToFirst()) {
    left_ = 0;
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, left_));
  const std::size_t whole = invalid_ ? Joined(n) : stream_.Read(buf_.data(), n * size_) / size_;
  left_ = whole < n ? 0 : left_ - whole;
  std::memset(buf_.data() + whole * size_, 0, kDecodeLoadPadding);
  records = buf_.data();
  count = whole;
  return whole > 0;
}

}  // namespace mesquon
