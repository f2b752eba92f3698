// Any bytes, streamed as a user streams a file: all groups at once must deliver each group's
// records in order, as many as the group reports; and for the first groups, their decodable
// channels read in chunks of a size the input chooses must give what one whole read gives,
// value for value. (Every group of a file in its own reads would cost a pass over an unsorted
// data group per group: the first few show the same.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "FuzzSupport.h"
#include "mesquon/Mdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const qxfuzz::ScratchFile scratch("chunks.mdf");
  {
    std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  try {
    mesquon::MdfFile file = mesquon::MdfFile::Open(scratch.path);
    const std::size_t groups = file.GetCatalog().groups.size();
    // The chunk size comes from the last byte, so that the fuzzer varies it with the file; a
    // group of many records (records of no bytes reach a million) is cut into a few thousand
    // chunks, not a record or a few at a time.
    std::uint64_t most = 0;
    for (const mesquon::Group& g : file.GetCatalog().groups) most = std::max(most, g.availableRecords);
    constexpr std::uint64_t kMostChunks = 4096;
    const std::size_t chunkRecords =
        (size ? 1 + bytes[size - 1] % 7 : 1) * static_cast<std::size_t>(std::max<std::uint64_t>(1, most / kMostChunks));
    std::vector<mesquon::Selection> all;
    for (std::size_t g = 0; g < groups; ++g) {
      mesquon::Selection s{g, {}};
      for (std::size_t c = 0; c < file.GetGroup(g).channels.size(); ++c)
        if (file.GetGroup(g).channels[c].Decodable()) s.channels.push_back(c);
      all.push_back(std::move(s));
    }
    {
      std::vector<std::uint64_t> next(groups, 0);
      mesquon::Chunk chunk;
      mesquon::ChunkCursor cursor = file.Chunks(all, chunkRecords);
      while (cursor.Next(chunk)) {
        QX_FUZZ_EXPECT(chunk.group < groups && chunk.first == next[chunk.group]);
        QX_FUZZ_EXPECT(chunk.count > 0 && chunk.count <= chunkRecords);
        next[chunk.group] += chunk.count;
      }
      for (std::size_t g = 0; g < groups; ++g) QX_FUZZ_EXPECT(next[g] == file.RecordsOf(g));
    }
    constexpr std::size_t kGroupsReadAlone = 8;
    for (std::size_t g = 0; g < groups && g < kGroupsReadAlone; ++g) {
      const std::uint64_t records = file.RecordsOf(g);
      const mesquon::Group& group = file.GetGroup(g);
      std::vector<std::size_t> chosen;
      for (std::size_t c = 0; c < group.channels.size(); ++c)
        if (group.channels[c].Decodable()) chosen.push_back(c);
      if (chosen.empty()) continue;
      std::vector<mesquon::Column> whole;
      try {
        whole = file.Read(g, chosen);
      } catch (const mesquon::Error& e) {
        QX_FUZZ_EXPECT(e.code() != 0);  // more than one read may take: chunks must still work
      }
      if (!whole.empty()) QX_FUZZ_EXPECT(whole.front().Size() == records);
      mesquon::Chunk chunk;
      mesquon::ChunkCursor cursor = file.Chunks(g, chosen, chunkRecords);
      std::uint64_t seen = 0;
      while (cursor.Next(chunk)) {
        QX_FUZZ_EXPECT(chunk.first == seen && chunk.count > 0 && chunk.count <= chunkRecords);
        QX_FUZZ_EXPECT(chunk.columns.size() == chosen.size());
        for (std::size_t i = 0; i < chosen.size() && !whole.empty(); ++i)
          QX_FUZZ_EXPECT(qxfuzz::SameValues(whole[i], chunk.first, chunk.columns[i]));
        seen += chunk.count;
      }
      QX_FUZZ_EXPECT(seen == records);
      if (group.master >= 0 && group.channels[static_cast<std::size_t>(group.master)].Decodable()) {
        const mesquon::RecordRange r = file.TimeRange(g, -1e300, 1e300);
        QX_FUZZ_EXPECT(r.count <= records);
      }
    }
  } catch (const mesquon::Error& e) {
    QX_FUZZ_EXPECT(e.code() != 0);
  }
  return 0;
}
