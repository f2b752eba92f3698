#include "SignalData4.h"

#include <algorithm>
#include <cstring>

#include "FieldHelpers.h"
#include "ReadLimits.h"

namespace mesquon {

namespace {
// Bytes a forward read of a plain fragment takes at once (more when a value is larger).
constexpr std::size_t kWindowBytes = 256u << 10;
// Bytes a pass over a VLSD channel group gathers before it hands them over.
constexpr std::size_t kPassBatchBytes = 128u << 10;
constexpr std::size_t kLengthBytes = 4;
}  // namespace

SignalData4::SignalData4(BlockReader& in, std::vector<DataFragment> fragments)
    : in_(in), fragments_(std::move(fragments)) {
  for (const DataFragment& f : fragments_) {
    starts_.push_back(total_);
    total_ += f.size;
  }
}

SignalData4::SignalData4(BlockReader& in, std::vector<DataFragment> dataFragments, std::uint8_t idBytes,
                         std::vector<Unsorted4Group> layout, std::size_t vlsdGroup)
    : in_(in), dataFragments_(std::move(dataFragments)), idBytes_(idBytes), layout_(std::move(layout)),
      vlsdGroup_(vlsdGroup), grouped_(true) {
  for (std::size_t g = 0; g < layout_.size(); ++g) layout_[g].collect = g == vlsdGroup_;
}

bool SignalData4::Fail(std::string why) {
  if (problem_.empty()) problem_ = std::move(why);
  return false;
}

bool SignalData4::Value(std::uint64_t offset, Span<const unsigned char>& value) {
  if (!problem_.empty()) return false;
  // A value behind the furthest one read is one that a writer stored once and points at again:
  // it is remembered, so that pointing at it over and over reads it once.
  const bool behind = offset < furthest_;
  Remembered& slot = remembered_[offset % remembered_.size()];
  if (behind && slot.offset == offset) {
    value = {slot.bytes.data(), slot.bytes.size()};
    return true;
  }
  furthest_ = std::max(furthest_, offset);
  auto at = [offset] { return "the value at offset " + std::to_string(offset); };
  if (!grouped_ && (offset > total_ || total_ - offset < kLengthBytes))
    return Fail(at() + " lies past the " + std::to_string(total_) + " bytes of the signal data");
  const unsigned char* length = Fetch(offset, kLengthBytes);
  if (!length) return false;
  const std::uint64_t n = GetUInt(length, kLengthBytes);
  if (!grouped_ && n > total_ - offset - kLengthBytes)
    return Fail(at() + " declares " + std::to_string(n) + " bytes, past the end of the signal data");
  if (!FitsInMemory(n)) return Fail(at() + " declares " + std::to_string(n) + " bytes, more than this process can hold");
  const unsigned char* bytes = n == 0 ? nullptr : Fetch(offset + kLengthBytes, static_cast<std::size_t>(n));
  if (n > 0 && !bytes) return false;
  value = {bytes, static_cast<std::size_t>(n)};
  if (behind && n <= kRememberedBytes) {
    slot.offset = offset;
    slot.bytes.assign(value.begin(), value.end());
    value = {slot.bytes.data(), slot.bytes.size()};
  }
  return true;
}

const unsigned char* SignalData4::Fetch(std::uint64_t at, std::size_t n) {
  if (at >= windowStart_ && at - windowStart_ <= window_.size() && n <= window_.size() - (at - windowStart_))
    return window_.data() + (at - windowStart_);
  return grouped_ ? FetchGroup(at, n) : FetchFragments(at, n);
}

const unsigned char* SignalData4::FetchFragments(std::uint64_t at, std::size_t n) {
  // The last fragment that begins at or before `at` holds it (at < total_).
  std::size_t f = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  if (n <= starts_[f] + fragments_[f].size - at) return FetchPiece(f, at, n);
  // A value across fragments: joined from its pieces.
  joined_.resize(n);
  std::size_t done = 0;
  for (; done < n && f < fragments_.size(); ++f) {
    const std::uint64_t from = at + done;
    const std::uint64_t end = starts_[f] + fragments_[f].size;
    if (end <= from) continue;
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, end - from));
    const unsigned char* piece = FetchPiece(f, from, take);
    if (!piece) return nullptr;
    std::memcpy(joined_.data() + done, piece, take);
    done += take;
  }
  if (done < n) {
    Fail("the signal data ends inside the value at offset " + std::to_string(at));
    return nullptr;
  }
  return joined_.data();
}

const unsigned char* SignalData4::FetchPiece(std::size_t f, std::uint64_t at, std::size_t n) {
  const DataFragment& fragment = fragments_[f];
  const std::uint64_t inFragment = at - starts_[f];
  if (fragment.zipped) {
    Inflated* slot = nullptr;
    for (Inflated& i : inflated_)
      if (i.fragment == f) slot = &i;
    if (!slot) {
      slot = inflated_[0].used <= inflated_[1].used ? &inflated_[0] : &inflated_[1];
      slot->fragment = SIZE_MAX;
      if (!LoadFragment(in_, fragment, slot->bytes, work_, problem_)) return nullptr;
      slot->fragment = f;
    }
    slot->used = ++uses_;
    return slot->bytes.data() + inFragment;
  }
  // Forward: the window moves to `at`. Behind it: just these bytes.
  const bool forward = window_.empty() || at >= windowStart_;
  std::vector<unsigned char>& into = forward ? window_ : single_;
  const auto bytes = forward ? static_cast<std::size_t>(std::min<std::uint64_t>(fragment.size - inFragment,
                                                                                  std::max(n, kWindowBytes)))
                             : n;
  if (!in_.Limits().TakeRecordBytes(bytes)) {
    Fail("reading the signal data again where offsets point back exceeds the size of the file");
    return nullptr;
  }
  into.resize(bytes);
  if (in_.ReadAvailable(fragment.position + inFragment, into.data(), bytes) < bytes) {
    into.clear();
    Fail("the signal data ends early " + At(fragment.position + inFragment));
    return nullptr;
  }
  if (forward) windowStart_ = at;
  return into.data();
}

const unsigned char* SignalData4::FetchGroup(std::uint64_t at, std::size_t n) {
  // The window always ends where the pass has got to.
  if (at < windowStart_) {
    pass_.reset();
    passDelivered_ = 0;
    passEnded_ = false;
    window_.clear();
    windowStart_ = 0;
  }
  if (at >= passDelivered_) {
    window_.clear();
    windowStart_ = passDelivered_;
  } else if (at - windowStart_ > window_.size() / 2) {
    // Bytes before `at` go, now and then rather than at every value.
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(at - windowStart_));
    windowStart_ = at;
  }
  while (passDelivered_ - at < n || at > passDelivered_) {
    if (passEnded_) {
      Fail("the value at offset " + std::to_string(at) + " lies past the records of the VLSD channel group");
      return nullptr;
    }
    if (!pass_) pass_.emplace(in_, dataFragments_, idBytes_, layout_, kPassBatchBytes);
    UnsortedRecords4::Batch batch;
    if (!pass_->Next(batch)) {
      passEnded_ = true;
      if (!pass_->Problem().empty()) {
        Fail("the VLSD channel group cannot be read: " + pass_->Problem());
        return nullptr;
      }
      continue;
    }
    const std::uint64_t end = batch.first + batch.count;
    passDelivered_ = end;
    if (end <= at) {
      window_.clear();
      windowStart_ = end;
      continue;
    }
    const std::uint64_t from = std::max(at, batch.first);
    if (window_.empty()) windowStart_ = from;
    window_.insert(window_.end(), batch.records + (from - batch.first), batch.records + batch.count);
  }
  return window_.data() + (at - windowStart_);
}

}  // namespace mesquon
