#include "UnsortedPass.h"

#include <cassert>
#include <exception>
#include <limits>

#include "RangeDecode.h"
#include "ThreadTexts.h"

namespace mesquon {

namespace {
// This thread also reads the chunks: the helper takes the larger share of the records.
constexpr UnsortedShare kReaderShare{3, 0, 1};
constexpr UnsortedShare kHelperShare{3, 1, 2};

void Drain(UnsortedGatherer& gatherer, const std::vector<UnsortedGroup>& groups,
           const std::vector<const std::vector<ChannelDecoder>*>& decoders, const std::vector<std::uint64_t>& base) {
  UnsortedGatherer::Batch batch;
  while (gatherer.Next(batch)) {
    assert(decoders[batch.group] && batch.first >= base[batch.group]);
    DecodeRecords(*decoders[batch.group], batch.records, groups[batch.group].recordSize, batch.count,
                  static_cast<std::size_t>(batch.first - base[batch.group]));
  }
}

}  // namespace

// Shared where the section is large enough to pay.
UnsortedPass::UnsortedPass(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                           std::vector<UnsortedGroup> groups, std::size_t batchBytes)
    : UnsortedPass(in, start, recordIdCount, std::move(groups), batchBytes,
                   DecodeRangesFor(in.FileSize() > start ? in.FileSize() - start : 0) >= 2) {}

UnsortedPass::UnsortedPass(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                           std::vector<UnsortedGroup> groups, std::size_t batchBytes, bool shared)
    : groups_(std::move(groups)),
      reader_(in, start, recordIdCount, groups_, batchBytes, shared ? kReaderShare : UnsortedShare{},
              shared ? &ring_ : nullptr, UnsortedGatherer::Role::Leader),
      codePage_(qxfw::CaptureThreadCodePage()) {
  // It walks the chunks that reader_ reads, and never reads `in` itself.
  if (shared)
    follower_.emplace(in, start, recordIdCount, groups_, batchBytes, kHelperShare, &ring_, UnsortedGatherer::Role::Follower);
}

bool UnsortedPass::Run(const std::vector<const std::vector<ChannelDecoder>*>& decoders,
                       const std::vector<std::uint64_t>& base, const std::vector<std::uint64_t>& pauseAt) {
  if (ended_) return false;
  assert(decoders.size() == groups_.size() && base.size() == groups_.size());
  std::exception_ptr errors[2];
  auto stretch = [&](std::size_t k) {
    try {
      if (k == 0) {
        reader_.Resume(pauseAt);
        Drain(reader_, groups_, decoders, base);
      } else {
        follower_->Resume(pauseAt);
        bool texts = false;
        for (const std::vector<ChannelDecoder>* d : decoders) texts = texts || (d && ThreadTexts::AnyText(*d));
        if (!texts) {
          Drain(*follower_, groups_, decoders, base);
        } else {
          // Its host texts come from an arena of its own, in the caller's code page.
          ThreadTexts own(codePage_);
          std::vector<std::vector<ChannelDecoder>> owned(decoders.size());
          std::vector<const std::vector<ChannelDecoder>*> with(decoders.size(), nullptr);
          for (std::size_t g = 0; g < decoders.size(); ++g)
            if (decoders[g]) {
              owned[g] = own.Own(*decoders[g]);
              with[g] = &owned[g];
            }
          Drain(*follower_, groups_, with, base);
        }
      }
    } catch (...) {
      errors[k] = std::current_exception();
      // The other waits for no more chunks.
      ring_.Abandon();
    }
    // At the end, the helper (which ends at the same record) waits for no more chunks.
    if (k == 0 && !reader_.Paused()) ring_.Abandon();
  };
  helpers_.Run(follower_ ? 2 : 1, stretch);
  for (const std::exception_ptr& e : errors)
    if (e) {
      ended_ = true;
      std::rethrow_exception(e);
    }
  // Both walks stop at the same record, paused or at the end.
  assert(!follower_ || (follower_->Paused() == reader_.Paused() && follower_->Status() == reader_.Status()));
  ended_ = !reader_.Paused();
  return !ended_;
}

UnsortedPassEnd DecodeUnsortedSection(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                                      const std::vector<UnsortedGroup>& groups,
                                      const std::vector<std::vector<ChannelDecoder>>& decoders, std::size_t batchBytes) {
  UnsortedPass pass(in, start, recordIdCount, groups, batchBytes);
  std::vector<const std::vector<ChannelDecoder>*> each;
  for (const std::vector<ChannelDecoder>& d : decoders) each.push_back(&d);
  const std::vector<std::uint64_t> base(groups.size(), 0);
  const std::vector<std::uint64_t> never(groups.size(), std::numeric_limits<std::uint64_t>::max());
  while (pass.Run(each, base, never)) {
  }
  UnsortedPassEnd end;
  end.status = pass.Status();
  for (std::size_t g = 0; g < groups.size(); ++g) end.taken.push_back(pass.Taken(g));
  return end;
}

}  // namespace mesquon
