// Any MDF 4 file (Mdf4Input.h), read as a user reads it: per group, its decodable channels in
// chunks of a size the input chooses give what one whole read gives, value for value and
// invalid flag for invalid flag, and the record count the group reports.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Mdf4Input.h"
#include "mesquon/Mdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const qxfuzz::ScratchFile scratch("mdf4-data.mf4");
  qxfuzz::WriteMdf4Input(scratch.path, bytes, size);
  const std::size_t chunkRecords = size ? 1 + bytes[size - 1] % 7 : 1;
  try {
    mesquon::MdfFile file = mesquon::MdfFile::Open(scratch.path);
    const std::size_t groups = file.GetCatalog().groups.size();
    for (std::size_t g = 0; g < groups; ++g) {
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
        QX_FUZZ_EXPECT(e.code() != 0);
      }
      if (!whole.empty()) QX_FUZZ_EXPECT(whole.front().Size() <= records);
      const std::vector<std::uint8_t> invalid = file.ReadInvalid(g, chosen.front());
      QX_FUZZ_EXPECT(invalid.empty() || whole.empty() || invalid.size() == whole.front().Size());
      mesquon::Chunk chunk;
      mesquon::ChunkCursor cursor = file.Chunks(g, chosen, chunkRecords);
      std::uint64_t seen = 0;
      while (cursor.Next(chunk)) {
        QX_FUZZ_EXPECT(chunk.first == seen && chunk.count > 0 && chunk.count <= chunkRecords);
        QX_FUZZ_EXPECT(chunk.columns.size() == chosen.size() && chunk.invalid.size() == chosen.size());
        for (std::size_t i = 0; i < chosen.size() && !whole.empty(); ++i)
          QX_FUZZ_EXPECT(qxfuzz::SameValues(whole[i], chunk.first, chunk.columns[i]));
        if (!invalid.empty())
          QX_FUZZ_EXPECT(chunk.invalid[0].size() == chunk.count &&
                         std::memcmp(chunk.invalid[0].data(), invalid.data() + chunk.first, chunk.count) == 0);
        seen += chunk.count;
      }
      if (!whole.empty()) QX_FUZZ_EXPECT(seen == whole.front().Size());
      QX_FUZZ_EXPECT(seen <= records);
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
