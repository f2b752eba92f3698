// An unsorted section's records gathered and decoded in one pass over it. Where the section is
// large enough to pay (DecodeRangesFor), a helper thread walks the same records from the chunks
// this thread reads (so that they are read, and charged to the read's budget, once) and
// gathers and decodes its share of every group's records: the walk is cheap, the gathering and
// decoding are not. Every share writes its own elements of the groups' buffers, so the result
// is the one a gatherer alone gives.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "BlockReader.h"
#include "ChannelDecoder.h"
#include "HelperThreads.h"
#include "RecordSources.h"
#include "qxfw/CodePage.h"

namespace mesquon {

// Where the pass ended: the status that ended it early (0 when none did) and the records taken
// per group (UnsortedGatherer::Taken).
struct UnsortedPassEnd {
  std::int32_t status = 0;
  std::vector<std::uint64_t> taken;
};

// The pass in stretches, so that its records can go into buffers of bounded size: each
// stretch stops right after the record that fills one (its pause point), and the next goes on
// from there with the buffers' new places. The helper thread, where there is one, stays for
// the whole pass.
class UnsortedPass {
 public:
  UnsortedPass(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount, std::vector<UnsortedGroup> groups,
               std::size_t batchBytes);
  UnsortedPass(const UnsortedPass&) = delete;
  UnsortedPass& operator=(const UnsortedPass&) = delete;

  // One stretch: group g's records decoded by *decoders[g] (null for groups not collected),
  // record r into element r - base[g], up to the record that brings a collected group to
  // pauseAt[g] records. Host texts decoded by the helper come from an arena of its own, in this
  // thread's code page. What a decoder threw is thrown again once both threads have stopped;
  // the pass has ended then. False once the pass has ended (the stretch may still have
  // decoded records: see Taken).
  bool Run(const std::vector<const std::vector<ChannelDecoder>*>& decoders, const std::vector<std::uint64_t>& base,
           const std::vector<std::uint64_t>& pauseAt);
  std::int32_t Status() const { return reader_.Status(); }
  std::uint64_t Taken(std::size_t group) const { return reader_.Taken(group); }

 private:
  // shared: whether a helper walks the section too.
  UnsortedPass(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount, std::vector<UnsortedGroup> groups,
               std::size_t batchBytes, bool shared);

  std::vector<UnsortedGroup> groups_;
  ChunkRing ring_;
  UnsortedGatherer reader_;
  std::optional<UnsortedGatherer> follower_;
  qxfw::ThreadCodePageState codePage_;
  bool ended_ = false;
  HelperThreads helpers_;  // last: its thread stops before what it uses goes
};

// The whole section in one stretch, element i of each group's buffers taking its record i.
UnsortedPassEnd DecodeUnsortedSection(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                                      const std::vector<UnsortedGroup>& groups,
                                      const std::vector<std::vector<ChannelDecoder>>& decoders, std::size_t batchBytes);

}  // namespace mesquon
