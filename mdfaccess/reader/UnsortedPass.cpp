#include "UnsortedPass.h"

#include <cassert>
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

bool Shared(const BlockReader& in, std::uint64_t start) {
  return DecodeRangesFor(in.FileSize() > start ? in.FileSize() - start : 0) >= 2;
}

}  // namespace

UnsortedPass::UnsortedPass(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                           std::vector<UnsortedGroup> groups, std::size_t batchBytes)
    : groups_(std::move(groups)),
      reader_(in, start, recordIdCount, groups_, batchBytes, Shared(in, start) ? kReaderShare : UnsortedShare{},
              Shared(in, start) ? &ring_ : nullptr, UnsortedGatherer::Role::Leader),
      codePage_(qxfw::CaptureThreadCodePage()) {
  if (!Shared(in, start)) return;
  // It walks the chunks that reader_ reads, and never reads `in` itself.
  follower_.emplace(in, start, recordIdCount, groups_, batchBytes, kHelperShare, &ring_, UnsortedGatherer::Role::Follower);
  helper_ = std::jthread([this] { Help(); });
}

UnsortedPass::~UnsortedPass() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  ring_.Abandon();
}  // the helper is joined here

bool UnsortedPass::Run(const std::vector<const std::vector<ChannelDecoder>*>& decoders,
                       const std::vector<std::uint64_t>& base, const std::vector<std::uint64_t>& pauseAt) {
  if (ended_) return false;
  assert(decoders.size() == groups_.size() && base.size() == groups_.size());
  reader_.Resume(pauseAt);
  if (helper_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      decoders_ = &decoders;
      base_ = &base;
      pauseAt_ = &pauseAt;
      ++ordered_;
    }
    changed_.notify_all();
  }
  std::exception_ptr error;
  try {
    Drain(reader_, groups_, decoders, base);
  } catch (...) {
    error = std::current_exception();
    // The helper waits for no more chunks.
    ring_.Abandon();
  }
  // At the end, the helper (which ends at the same record) waits for no more chunks.
  if (!reader_.Paused()) ring_.Abandon();
  if (helper_.joinable()) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ == ordered_; });
    if (!error) error = error_;
  }
  if (error) {
    ended_ = true;
    std::rethrow_exception(error);
  }
  // Both walks stop at the same record, paused or at the end.
  assert(!follower_ || (follower_->Paused() == reader_.Paused() && follower_->Status() == reader_.Status()));
  ended_ = !reader_.Paused();
  return !ended_;
}

void UnsortedPass::Help() {
  std::optional<ThreadTexts> own;
  std::vector<std::vector<ChannelDecoder>> owned;
  std::vector<const std::vector<ChannelDecoder>*> with;
  for (std::uint64_t done = 0;; ++done) {
    const std::vector<const std::vector<ChannelDecoder>*>* decoders = nullptr;
    const std::vector<std::uint64_t>* base = nullptr;
    const std::vector<std::uint64_t>* pauseAt = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return quit_ || ordered_ > done; });
      if (quit_) return;
      decoders = decoders_;
      base = base_;
      pauseAt = pauseAt_;
    }
    try {
      follower_->Resume(*pauseAt);
      bool texts = false;
      for (const std::vector<ChannelDecoder>* d : *decoders) texts = texts || (d && ThreadTexts::AnyText(*d));
      if (texts) {
        // Its host texts come from an arena of its own, in the caller's code page.
        if (!own) own.emplace(codePage_);
        owned.assign(decoders->size(), {});
        with.assign(decoders->size(), nullptr);
        for (std::size_t g = 0; g < decoders->size(); ++g)
          if ((*decoders)[g]) {
            owned[g] = own->Own(*(*decoders)[g]);
            with[g] = &owned[g];
          }
      }
      Drain(*follower_, groups_, texts ? with : *decoders, *base);
    } catch (...) {
      std::lock_guard lock(mutex_);
      error_ = std::current_exception();
    }
    // Should it have left early, the reader waits for it no more.
    if (error_) ring_.Abandon();
    {
      std::lock_guard lock(mutex_);
      finished_ = done + 1;
    }
    changed_.notify_all();
  }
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
