// Any MDF 4 file (Mdf4Input.h), opened as a catalog: Open either throws an Error with a code or
// gives a consistent catalog, and every channel's conversion, nested ones included, can be
// built and evaluated for numbers and texts.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Mdf4Input.h"
#include "mesquon/Mdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const qxfuzz::ScratchFile scratch("mdf4-catalog.mf4");
  qxfuzz::WriteMdf4Input(scratch.path, bytes, size);
  try {
    mesquon::MdfFile file = mesquon::MdfFile::Open(scratch.path);
    const mesquon::Catalog& catalog = file.GetCatalog();
    QX_FUZZ_EXPECT(catalog.version >= 400);
    for (const mesquon::Group& g : catalog.groups) {
      QX_FUZZ_EXPECT(g.master >= -1 && g.master < static_cast<int>(g.channels.size()));
      if (g.recordIdCount == 0) QX_FUZZ_EXPECT(g.availableRecords <= g.recordCount);
      for (const mesquon::Channel& c : g.channels) {
        const std::size_t width = mesquon::SampleTypeBytes(c.sampleType);
        const mesquon::PhysicalConverter converter(c.conversion, width != 0 && c.sampleType != mesquon::SampleType::F32 &&
                                                                      c.sampleType != mesquon::SampleType::F64);
        for (const double raw : {0.0, 1.0, 2.0, 7.0, -1.0, 1e300, -0.5, 15.0}) {
          if (converter.GivesText()) {
            const std::int32_t i = converter.TextIndex(raw);
            QX_FUZZ_EXPECT(i >= -1);
            if (i >= 0) (void)converter.EntryText(i).size();
            (void)converter.Text(raw).size();
          }
          (void)converter.Value(raw);
        }
        (void)converter.ValueOfText("on");
        (void)converter.TextOfText("a").size();
        if (!c.Decodable()) {
          QX_FUZZ_EXPECT(!c.diagnostics.empty());
          continue;
        }
        // Texts and byte arrays have a width, but for values of variable length (VLSD).
        QX_FUZZ_EXPECT(width == 0 ? c.elementBytes > 0 || c.storedChannelType == 1 : c.elementBytes == width);
        // A remote master's bits are in its own group's records, which hold its values.
        QX_FUZZ_EXPECT(c.remoteGroup < static_cast<std::ptrdiff_t>(catalog.groups.size()));
        const mesquon::Group& holder = c.remoteGroup >= 0 ? catalog.groups[static_cast<std::size_t>(c.remoteGroup)] : g;
        QX_FUZZ_EXPECT(c.BitPosition() + c.bitCount <= 8ull * holder.recordSize);
        if (c.remoteGroup >= 0) QX_FUZZ_EXPECT(&c == &g.channels[static_cast<std::size_t>(g.master)] && c.IsMaster());
      }
    }
  } catch (const mesquon::Error& e) {
    QX_FUZZ_EXPECT(e.code() != 0);
  }
  return 0;
}
