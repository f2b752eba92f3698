// Where the decoders get their records from: a sorted data section read in chunks of whole
// records, or an unsorted one whose records are gathered per channel group in one pass. Both
// read large blocks, never one system call per record, and charge every byte they consume to
// the read's record budget.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "BlockReader.h"

namespace mesquon {

// How many records of `perRecord` bytes (record IDs included) a data section of `sectionBytes`
// can hold: a last record that the end of the section cuts counts as one. Records of no bytes
// take no room; for them the answer is `otherwise`, which the caller bounds by other means.
constexpr std::uint64_t RecordsSectionHolds(std::uint64_t sectionBytes, std::uint64_t perRecord,
                                            std::uint64_t otherwise) {
  return perRecord == 0 ? otherwise : sectionBytes / perRecord + (sectionBytes % perRecord != 0 ? 1 : 0);
}

// Memory for records read from a file, kept by a reader that reads many sections one after
// another, so that each section does not take (and fault in) memory of its own.
class RecordBuffer {
 public:
  // At least bytes; what it holds is unspecified.
  unsigned char* Get(std::size_t bytes) {
    if (bytes > bytes_) {
      data_ = std::make_unique_for_overwrite<unsigned char[]>(bytes);
      bytes_ = bytes;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t bytes_ = 0;
};

// Records of one channel group of a sorted data group, from record `first` on.
class SortedChunks {
 public:
  // How the last record is completed when the file ends inside it: with the previous record's
  // bytes (zero before the first), or not at all (it is not delivered).
  enum class CutRecord : std::uint8_t { FromPrevious, Drop };

  // The records are read into `buffer` where one is given (it must outlive this and serve no
  // other reader meanwhile), else into memory of its own.
  SortedChunks(BlockReader& in, std::uint64_t start, std::uint32_t recordSize, std::uint64_t first,
               std::uint64_t count, std::size_t chunkRecords, CutRecord cut, RecordBuffer* buffer = nullptr);
  // The next records: `records` points at `count` records recordSize bytes apart, followed by
  // kDecodeLoadPadding readable bytes. False when all are delivered, the file ends, or the
  // record budget is spent (Status() 1541).
  [[nodiscard]] bool Next(const unsigned char*& records, std::size_t& count);
  std::uint64_t Delivered() const { return delivered_; }
  std::int32_t Status() const { return status_; }

 private:
  BlockReader& in_;
  std::uint64_t position_;
  std::uint32_t size_;
  std::uint64_t left_;
  std::size_t chunk_;
  CutRecord cut_;
  std::uint64_t delivered_ = 0;
  std::int32_t status_ = 0;
  bool first_ = true;
  RecordBuffer own_;
  unsigned char* buf_;
};

// One channel group of an unsorted data group.
struct UnsortedGroup {
  std::uint16_t recordId = 0;
  std::uint32_t recordSize = 0;
  std::uint64_t wanted = 0;   // records to take; later ones are surplus and skipped whole
  bool collect = false;       // deliver its records (else they are skipped)
};

// Gatherers that share a section out: each walks every record but takes only the runs of
// UnsortedGatherer::kShareRecords records of each group whose number modulo n lies in
// [from, from + count).
struct UnsortedShare {
  unsigned n = 1, from = 0, count = 1;
};

// The chunks of a section as one gatherer (the leader) reads them, handed to another that
// walks the same records (the follower), so that the section is read, and charged, once. The
// leader stays at most a ring's length ahead.
class ChunkRing {
 public:
  static constexpr std::size_t kSlots = 4;
  // Leader: the buffer for chunk n, once the follower has let go of chunk n - kSlots.
  std::vector<unsigned char>& Acquire(std::uint64_t n);
  // Leader: chunk n holds `fill` bytes (0: the section ends there).
  void Publish(std::uint64_t n, std::size_t fill);
  // Follower: chunk n, once published, and its fill.
  const unsigned char* Take(std::uint64_t n, std::size_t& fill);
  // Follower: done with every chunk before n.
  void ReleaseBefore(std::uint64_t n);
  // Either side leaves early: the other waits no more (the follower sees the section end).
  void Abandon();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned char> slots_[kSlots];
  std::size_t fills_[kSlots] = {};
  std::uint64_t published_ = 0;  // chunks published
  std::uint64_t released_ = 0;   // chunks the follower let go of
  bool abandoned_ = false;
};

// The records of the groups of an unsorted data section, gathered per group into batches and
// delivered a batch at a time, in one pass over the section.
class UnsortedGatherer {
 public:
  struct Batch {
    std::size_t group = 0;
    const unsigned char* records = nullptr;  // count records of the group's size, then padding
    std::size_t count = 0;
    std::uint64_t first = 0;  // index of the batch's first record in its group
  };

  using Share = UnsortedShare;
  static constexpr std::uint64_t kShareRecords = 4096;

  // recordIdCount 1 or 2 (2: a copy of the ID follows each record).
  // With a ring, the leader reads through `in` into the ring's buffers, and a follower takes
  // them from there (it never reads `in`, nor charges its budget).
  enum class Role : std::uint8_t { Alone, Leader, Follower };
  UnsortedGatherer(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                   std::vector<UnsortedGroup> groups, std::size_t batchBytes, Share share = {},
                   ChunkRing* ring = nullptr, Role role = Role::Alone);
  // The next full batch, or at the end the partial ones; false when nothing is left. The end
  // comes when every group has its wanted records, or early (Status() 1541) when the data
  // ends, an ID names no group, or the record budget is spent.
  [[nodiscard]] bool Next(Batch& batch);
  // Pause points: the walk stops right after the record that brings a collected group to
  // pauseAt[group] records (counted as Taken counts them), once its batches are handed out.
  // Next is then false and Paused() true; Resume goes on from there with new pause points.
  // Gatherers that share a section pause at the same record.
  void Resume(const std::vector<std::uint64_t>& pauseAt);
  bool Paused() const { return paused_ && !ended_; }
  std::int32_t Status() const { return status_; }
  // Records taken per group so far.
  std::uint64_t Taken(std::size_t group) const { return state_[group].taken; }

 private:
  struct GroupState {
    std::vector<unsigned char> records;
    std::size_t capacity = 0, count = 0;
    std::uint64_t taken = 0, first = 0;
    std::uint64_t pauseAt = UINT64_MAX;
  };
  unsigned char* Slot(GroupState& s, std::size_t recordSize);
  // Whether the group's next record is one this gatherer takes: wanted, collected, and in its
  // share (the run's number minus `from`, wrapping below it, within `count`).
  bool Takes(const UnsortedGroup& group, const GroupState& s) const {
    return s.taken < group.wanted && group.collect &&
           (share_.n < 2 || (s.taken / kShareRecords) % share_.n - share_.from < share_.count);
  }
  // Counts the group's record as met (taken or passed over); false when the walk must stop
  // after it: every group complete, or a pause point reached.
  bool Count(const UnsortedGroup& group, GroupState& s) {
    if (s.taken >= group.wanted) return true;
    if (++s.taken == group.wanted) ++complete_;
    if (s.taken == s.pauseAt && group.collect) paused_ = true;
    return !paused_ && complete_ < groups_.size();
  }
  // Whether taking it would break the batch held: a batch holds records that follow one
  // another in their group.
  static bool Breaks(const GroupState& s) { return s.count != 0 && s.first + s.count != s.taken; }
  bool Byte(unsigned char& out);
  std::size_t Bytes(unsigned char* out, std::size_t n);
  bool Refill();
  bool Emit(std::size_t g, Batch& batch);

  BlockReader& in_;
  std::uint64_t position_;
  std::size_t trailer_;  // bytes after each record: the copy of its ID with two record IDs
  std::vector<UnsortedGroup> groups_;
  std::vector<GroupState> state_;
  Share share_;
  std::uint16_t groupOfId_[256];
  std::size_t stepOfId_[256];  // bytes from one ID to the next (0: no group)
  std::size_t complete_ = 0;
  std::int32_t status_ = 0;
  bool ended_ = false;
  bool paused_ = false;
  std::size_t flushFrom_ = 0;
  ChunkRing* ring_;
  Role role_;
  std::uint64_t chunks_ = 0;  // chunks taken
  std::vector<unsigned char> chunk_;
  const unsigned char* view_ = nullptr;  // the chunk being walked
  std::size_t pos_ = 0, fill_ = 0;
  bool dry_ = false;  // a refill found nothing: the data ends there
};

}  // namespace mesquon
