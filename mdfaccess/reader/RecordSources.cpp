#include "RecordSources.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "ChannelDecoder.h"
#include "mesquon/QXMDFStatus.h"

namespace mesquon {

namespace {
// Records are read this many bytes at a time: small enough that a chunk stays in the core's
// cache while every channel is taken out of it.
constexpr std::size_t kChunkBytes = 512u << 10;
constexpr std::uint16_t kNoGroup = 0xFFFF;
// Gathered records are copied in pieces of this many bytes; the last piece may run past the
// record, into the next slot or the room behind the batch.
constexpr std::size_t kPiece = 16;
constexpr std::size_t kSlack = std::max(kPiece, kDecodeLoadPadding);
}  // namespace

SortedChunks::SortedChunks(BlockReader& in, std::uint64_t start, std::uint32_t recordSize, std::uint64_t first,
                           std::uint64_t count, std::size_t chunkRecords, CutRecord cut, RecordBuffer* buffer)
    : in_(in), position_(start + first * recordSize), size_(recordSize), left_(count), chunk_(std::max<std::size_t>(1, chunkRecords)), cut_(cut) {
  // The caller's chunk, but never more bytes at a time than a cache-sized read.
  chunk_ = std::min(chunk_, std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(size_, 1)));
  chunk_ = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, std::max<std::uint64_t>(count, 1)));
  // Slot 0 holds the previous record: where the file ends inside a record, the bytes that were
  // not read keep the previous record's values (zero before the first record).
  // The rest is written before it is read: by the reads, and the padding behind each chunk.
  buf_ = (buffer ? *buffer : own_).Get((chunk_ + 1) * size_ + kDecodeLoadPadding);
  std::memset(buf_, 0, size_);
}

bool SortedChunks::Next(const unsigned char*& records, std::size_t& count) {
  if (left_ == 0 || status_ != 0) return false;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, left_));
  const std::size_t want = n * size_;
  // The previous chunk was full: its last record becomes slot 0.
  if (!first_ && size_) std::memmove(buf_, buf_ + size_ + (chunk_ - 1) * size_, size_);
  unsigned char* out = buf_ + size_;
  if (!in_.Limits().TakeRecordBytes(want)) {
    status_ = kStatusUnknownRecordId;
    return false;
  }
  const std::size_t got = in_.ReadAvailable(position_, out, want);
  position_ += got;
  std::size_t delivered = n;
  if (got < want) {
    if (cut_ == CutRecord::Drop) {
      delivered = got / std::max<std::size_t>(size_, 1);
    } else {
      delivered = (got + size_ - 1) / std::max<std::size_t>(size_, 1);
      // out[i - size], addressed from the buffer's start: i may be below size.
      for (std::size_t i = got; i < delivered * size_; ++i) out[i] = buf_[i];
    }
    left_ = delivered;  // nothing after this chunk
  }
  std::memset(out + delivered * size_, 0, kDecodeLoadPadding);
  first_ = false;
  left_ -= delivered;
  delivered_ += delivered;
  records = out;
  count = delivered;
  return delivered > 0;
}

UnsortedGatherer::UnsortedGatherer(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                                   std::vector<UnsortedGroup> groups, std::size_t batchBytes, Share share,
                                   ChunkRing* ring, Role role)
    : in_(in), position_(start), trailer_(recordIdCount == 2 ? 1 : 0),
      groups_(std::move(groups)), state_(groups_.size()), share_(share), ring_(ring),
      role_(ring ? role : Role::Alone) {
  std::fill(std::begin(groupOfId_), std::end(groupOfId_), kNoGroup);
  std::fill(std::begin(stepOfId_), std::end(stepOfId_), 0);
  // The first channel group of each one-byte record ID; IDs above 255 never match.
  for (std::size_t g = groups_.size(); g-- > 0;)
    if (groups_[g].recordId < 256) {
      groupOfId_[groups_[g].recordId] = static_cast<std::uint16_t>(g);
      stepOfId_[groups_[g].recordId] = std::size_t{1} + groups_[g].recordSize + trailer_;
    }
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const std::size_t size = groups_[g].recordSize;
    const std::size_t wanted = std::max<std::size_t>(1, batchBytes / std::max<std::size_t>(size, 1));
    state_[g].capacity = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, groups_[g].wanted));
    if (groups_[g].wanted == 0) ++complete_;
  }
}

bool UnsortedGatherer::Refill() {
  pos_ = 0;
  // The data ends once: a leader and its follower ask for as many chunks.
  if (dry_) return false;
  if (role_ == Role::Follower) {
    ring_->ReleaseBefore(chunks_);
    view_ = ring_->Take(chunks_++, fill_);
    position_ += fill_;
    dry_ = fill_ == 0;
    return fill_ > 0;
  }
  // Never more than the file still holds: a small section costs a small buffer.
  const std::uint64_t left = in_.FileSize() > position_ ? in_.FileSize() - position_ : 0;
  std::vector<unsigned char>& buffer = role_ == Role::Leader ? ring_->Acquire(chunks_) : chunk_;
  if (buffer.empty()) buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, left)));
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
  fill_ = in_.ReadAvailable(position_, buffer.data(), want);
  view_ = buffer.data();
  // What the pass consumes is charged to the read, so that data groups sharing one section
  // cannot multiply the work.
  if (fill_ && !in_.Limits().TakeRecordBytes(fill_)) fill_ = 0;
  if (role_ == Role::Leader) ring_->Publish(chunks_++, fill_);
  position_ += fill_;
  dry_ = fill_ == 0;
  return fill_ > 0;
}

bool UnsortedGatherer::Byte(unsigned char& out) {
  if (pos_ == fill_ && !Refill()) return false;
  out = view_[pos_++];
  return true;
}

std::size_t UnsortedGatherer::Bytes(unsigned char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == fill_ && !Refill()) break;
    const std::size_t k = std::min(n - done, fill_ - pos_);
    if (out) std::memcpy(out + done, view_ + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

bool UnsortedGatherer::Emit(std::size_t g, Batch& batch) {
  GroupState& s = state_[g];
  batch.group = g;
  batch.records = s.records.data();
  batch.count = s.count;
  batch.first = s.first;
  s.count = 0;
  return true;
}

unsigned char* UnsortedGatherer::Slot(GroupState& s, std::size_t recordSize) {
  if (s.count == 0) s.first = s.taken;
  // The batch grows with the records met, geometrically, so that groups with few records in
  // the data take little memory however many records they declare. Behind the slot: the
  // decoders' padding, and room for the whole-piece copies of the records.
  const std::size_t need = (s.count + 1) * recordSize + kSlack;
  if (s.records.size() < need) {
    const std::size_t full = s.capacity * recordSize + kSlack;
    s.records.resize(std::min(full, std::max(need, 2 * s.records.size())));
  }
  return s.records.data() + s.count * recordSize;
}

bool UnsortedGatherer::Next(Batch& batch) {
  // A batch handed out last time is free again: its slots are reused from the start.
  while (!ended_ && !paused_ && complete_ < groups_.size()) {
    // Records that lie whole in the chunk, with a piece's room behind them, are taken here,
    // sixteen bytes at a time; the rest (and every problem) one at a time below.
    const unsigned char* const chunk = view_;
    std::size_t pos = pos_;
    while (pos < fill_) {
      // The next record's place depends on this one's ID alone: one table lookup.
      const unsigned id = chunk[pos];
      const std::size_t step = stepOfId_[id];
      if (step == 0 || fill_ - pos < step + kPiece) break;
      const std::uint16_t g = groupOfId_[id];
      const UnsortedGroup& group = groups_[g];
      GroupState& s = state_[g];
      if (!Takes(group, s)) {
        pos += step;
        if (!Count(group, s)) break;
        continue;
      }
      if (Breaks(s)) {
        pos_ = pos;
        return Emit(g, batch);
      }
      const std::size_t size = group.recordSize;
      unsigned char* slot = Slot(s, size);
      const unsigned char* from = chunk + pos + 1;
      for (std::size_t i = 0; i < size; i += kPiece) std::memcpy(slot + i, from + i, kPiece);
      pos += step;
      ++s.count;
      const bool more = Count(group, s);
      if (s.count == s.capacity) {
        pos_ = pos;
        return Emit(g, batch);
      }
      if (!more) break;
    }
    pos_ = pos;
    if (paused_ || complete_ == groups_.size()) break;
    unsigned char id;
    // Data that ends before every channel group has its records ends the pass early.
    if (!Byte(id) || groupOfId_[id] == kNoGroup) {
      status_ = kStatusUnknownRecordId;
      ended_ = true;
      break;
    }
    const std::size_t g = groupOfId_[id];
    const UnsortedGroup& group = groups_[g];
    GroupState& s = state_[g];
    if (!Takes(group, s)) {
      // A surplus or unwanted record is skipped whole, so the next ID is read where it stands.
      Bytes(nullptr, group.recordSize + trailer_);
      Count(group, s);
      continue;
    }
    if (Breaks(s)) {
      // The record starts a batch of its own: its ID is read again once this one is handed out.
      --pos_;
      return Emit(g, batch);
    }
    // A record cut short by the end of the file keeps zeros for its missing bytes.
    unsigned char* slot = Slot(s, group.recordSize);
    const std::size_t got = Bytes(slot, group.recordSize);
    std::memset(slot + got, 0, group.recordSize - got);
    Bytes(nullptr, trailer_);
    ++s.count;
    Count(group, s);
    if (s.count == s.capacity) return Emit(g, batch);
  }
  // A pause keeps the walk where it is; its batches go out all the same.
  if (!paused_ || complete_ == groups_.size()) ended_ = true;
  for (; flushFrom_ < groups_.size(); ++flushFrom_)
    if (state_[flushFrom_].count) return Emit(flushFrom_++, batch);
  return false;
}

void UnsortedGatherer::Resume(const std::vector<std::uint64_t>& pauseAt) {
  assert(pauseAt.size() == state_.size());
  for (std::size_t g = 0; g < state_.size(); ++g) state_[g].pauseAt = pauseAt[g];
  paused_ = false;
  flushFrom_ = 0;
}

std::vector<unsigned char>& ChunkRing::Acquire(std::uint64_t n) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return abandoned_ || n < released_ + kSlots; });
  return slots_[n % kSlots];
}

void ChunkRing::Publish(std::uint64_t n, std::size_t fill) {
  {
    std::lock_guard lock(mutex_);
    assert(n == published_);
    fills_[n % kSlots] = fill;
    published_ = n + 1;
  }
  changed_.notify_all();
}

const unsigned char* ChunkRing::Take(std::uint64_t n, std::size_t& fill) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return abandoned_ || n < published_; });
  fill = n < published_ ? fills_[n % kSlots] : 0;
  return slots_[n % kSlots].data();
}

void ChunkRing::ReleaseBefore(std::uint64_t n) {
  {
    std::lock_guard lock(mutex_);
    released_ = std::max(released_, n);
  }
  changed_.notify_all();
}

void ChunkRing::Abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
}

}  // namespace mesquon
