#include "UnsortedRecords4.h"

#include <algorithm>
#include <cstring>

#include "ChannelDecoder.h"
#include "FieldHelpers.h"

namespace mesquon {

namespace {
constexpr std::size_t kReadBytes = 512u << 10;
}  // namespace

UnsortedRecords4::UnsortedRecords4(BlockReader& in, std::vector<DataFragment> fragments, std::uint8_t idBytes,
                                   std::vector<Unsorted4Group> groups, std::size_t batchBytes)
    : stream_(in, std::move(fragments)), idBytes_(idBytes), groups_(std::move(groups)), state_(groups_.size()) {
  // The first channel group of an ID wins, as it would for a reader that searches in order.
  for (std::size_t g = 0; g < groups_.size(); ++g) groupOfId_.emplace(groups_[g].recordId, g);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const std::size_t size = std::max<std::size_t>(groups_[g].recordSize, 1);
    state_[g].capacity = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::size_t>(1, batchBytes / size), std::max<std::uint64_t>(groups_[g].wanted, 1)));
    if (groups_[g].vlsd) state_[g].capacity = std::max<std::size_t>(batchBytes, 1);
    // A collected VLSD group takes every record to the end of the data.
    if (groups_[g].collect && (groups_[g].wanted > 0 || groups_[g].vlsd)) ++open_;
  }
  buf_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, std::max<std::uint64_t>(stream_.Total(), 1))));
}

std::size_t UnsortedRecords4::Bytes(unsigned char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == fill_) {
      fill_ = stream_.Read(buf_.data(), buf_.size());
      pos_ = 0;
      if (fill_ == 0) break;
    }
    const std::size_t k = std::min(n - done, fill_ - pos_);
    if (out) std::memcpy(out + done, buf_.data() + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

bool UnsortedRecords4::Emit(std::size_t g, Batch& batch) {
  State& s = state_[g];
  batch.group = g;
  batch.records = s.records.data();
  batch.count = s.count;
  batch.first = s.first;
  s.first += s.count;
  s.count = 0;
  // Variable-length records are kept as bytes; the batch stays valid until Next is called again.
  if (groups_[g].vlsd) {
    vlsdBatch_.swap(s.records);
    s.records.clear();
    batch.records = vlsdBatch_.data();
  }
  return true;
}

bool UnsortedRecords4::Next(Batch& batch) {
  const bool counting = open_ == 0 && std::none_of(groups_.begin(), groups_.end(), [](const Unsorted4Group& g) { return g.collect; });
  while (!ended_ && (open_ > 0 || counting)) {
    unsigned char id[8] = {};
    const std::size_t got = Bytes(id, idBytes_);
    if (got == 0) {
      if (!stream_.Problem().empty()) problem_ = stream_.Problem();
      break;
    }
    const std::uint64_t value = GetUInt(id, idBytes_);
    const auto known = groupOfId_.find(value);
    if (got < idBytes_ || known == groupOfId_.end()) {
      problem_ = got < idBytes_ ? "the data ends inside a record ID"
                                : "record ID " + std::to_string(value) + " belongs to no channel group";
      break;
    }
    const std::size_t g = known->second;
    const Unsorted4Group& group = groups_[g];
    State& s = state_[g];
    if (group.vlsd) {
      unsigned char length[4];
      const bool whole = Bytes(length, 4) == 4;
      const std::uint64_t n = GetUInt(length, 4);
      if (whole && group.collect) {
        // Kept as stored, length and bytes, grown as the bytes arrive (never by the length alone).
        s.records.insert(s.records.end(), length, length + 4);
        std::uint64_t left = n;
        while (left > 0) {
          const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBytes));
          const std::size_t at = s.records.size();
          s.records.resize(at + piece);
          if (Bytes(s.records.data() + at, piece) < piece) break;
          left -= piece;
        }
        if (left > 0) {
          problem_ = stream_.Problem().empty() ? "the data ends inside a variable-length record" : stream_.Problem();
          break;
        }
        s.count = s.records.size();
        ++s.taken;
        if (s.count >= s.capacity) return Emit(g, batch);
        continue;
      }
      if (!whole || Bytes(nullptr, n) < n) {
        problem_ = stream_.Problem().empty() ? "the data ends inside a variable-length record" : stream_.Problem();
        break;
      }
      ++s.taken;
      continue;
    }
    if (!group.collect || s.taken >= group.wanted) {
      if (Bytes(nullptr, group.recordSize) < group.recordSize) {
        problem_ = stream_.Problem().empty() ? "the data ends inside a record" : stream_.Problem();
        break;
      }
      ++s.taken;
      continue;
    }
    const std::size_t need = (s.count + 1) * group.recordSize + kDecodeLoadPadding;
    if (s.records.size() < need) s.records.resize(need);
    unsigned char* slot = s.records.data() + s.count * group.recordSize;
    if (Bytes(slot, group.recordSize) < group.recordSize) {
      problem_ = stream_.Problem().empty() ? "the data ends inside a record" : stream_.Problem();
      break;
    }
    ++s.count;
    if (++s.taken == group.wanted) --open_;
    if (s.count == s.capacity) return Emit(g, batch);
  }
  ended_ = true;
  for (; flushFrom_ < groups_.size(); ++flushFrom_)
    if (state_[flushFrom_].count) return Emit(flushFrom_++, batch);
  return false;
}

}  // namespace mesquon
