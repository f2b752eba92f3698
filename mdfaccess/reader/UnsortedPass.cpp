#include "UnsortedPass.h"

#include <exception>
#include <optional>
#include <thread>

#include "RangeDecode.h"
#include "ThreadTexts.h"
#include "qxfw/CodePage.h"

namespace mesquon {

namespace {
// This thread also reads the chunks: the helper takes the larger share of the records.
constexpr UnsortedShare kReaderShare{3, 0, 1};
constexpr UnsortedShare kHelperShare{3, 1, 2};

void Drain(UnsortedGatherer& gatherer, const std::vector<UnsortedGroup>& groups,
           const std::vector<std::vector<ChannelDecoder>>& decoders) {
  UnsortedGatherer::Batch batch;
  while (gatherer.Next(batch))
    DecodeRecords(decoders[batch.group], batch.records, groups[batch.group].recordSize, batch.count, batch.first);
}

UnsortedPassEnd EndOf(const UnsortedGatherer& gatherer, std::size_t groups) {
  UnsortedPassEnd end;
  end.status = gatherer.Status();
  for (std::size_t g = 0; g < groups; ++g) end.taken.push_back(gatherer.Taken(g));
  return end;
}

}  // namespace

UnsortedPassEnd DecodeUnsortedSection(BlockReader& in, std::uint64_t start, std::uint16_t recordIdCount,
                                      const std::vector<UnsortedGroup>& groups,
                                      const std::vector<std::vector<ChannelDecoder>>& decoders, std::size_t batchBytes) {
  const std::uint64_t section = in.FileSize() > start ? in.FileSize() - start : 0;
  if (DecodeRangesFor(section) < 2) {
    UnsortedGatherer alone(in, start, recordIdCount, groups, batchBytes);
    Drain(alone, groups, decoders);
    return EndOf(alone, groups.size());
  }
  bool texts = false;
  for (const std::vector<ChannelDecoder>& d : decoders) texts = texts || ThreadTexts::AnyText(d);
  const qxfw::ThreadCodePageState codePage = qxfw::CaptureThreadCodePage();
  ChunkRing ring;
  std::exception_ptr error;
  UnsortedGatherer reader(in, start, recordIdCount, groups, batchBytes, kReaderShare, &ring,
                          UnsortedGatherer::Role::Leader);
  {
    std::jthread helper([&] {
      try {
        std::optional<ThreadTexts> own;
        std::vector<std::vector<ChannelDecoder>> with;
        if (texts) {
          own.emplace(codePage);
          for (const std::vector<ChannelDecoder>& d : decoders) with.push_back(own->Own(d));
        }
        // It walks the chunks that `reader` reads, and never reads `in` itself.
        UnsortedGatherer follower(in, start, recordIdCount, groups, batchBytes, kHelperShare, &ring,
                                  UnsortedGatherer::Role::Follower);
        Drain(follower, groups, texts ? with : decoders);
      } catch (...) {
        error = std::current_exception();
      }
      // The reader waits for this thread no more.
      ring.Abandon();
    });
    try {
      Drain(reader, groups, decoders);
    } catch (...) {
      ring.Abandon();
      throw;
    }
    // Both walks end at the same record; should they not, the helper waits for no chunk more.
    ring.Abandon();
  }  // joined here
  if (error) std::rethrow_exception(error);
  return EndOf(reader, groups.size());
}

}  // namespace mesquon
