// An unsorted section's records gathered and decoded in one pass over it. Where the section is
// large enough to pay (DecodeRangesFor), a helper thread walks the same records from the chunks
// this thread reads (so that they are read, and charged to the read's budget, once) and
// gathers and decodes its share of every group's records: the walk is cheap, the gathering and
// decoding are not. Every share writes its own elements of the groups' buffers, so the result
// is the one a gatherer alone gives.
#pragma once

#include <cstdint>
#include <vector>

#include "BlockReader.h"
#include "ChannelDecoder.h"
#include "RecordSources.h"

namespace mesquon {

// Where the pass ended: the status that ended it early (0 when none did) and the records taken
// per group (UnsortedGatherer::Taken).
struct UnsortedPassEnd {
  std::int32_t status = 0;
  std::vector<std::uint64_t> taken;
};

// The groups' batches decoded by their decoders (element i takes the group's record i). Host
// texts decoded by the helper come from an arena of its own, in this thread's code page. What
// a decoder threw is thrown again once the helper is joined.
UnsortedPassEnd DecodeUnsortedSection(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                                      const std::vector<UnsortedGroup>& groups,
                                      const std::vector<std::vector<ChannelDecoder>>& decoders, std::size_t batchBytes);

}  // namespace mesquon
