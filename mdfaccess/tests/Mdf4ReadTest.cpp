// Reading MDF 4 files through the core API: the catalog of every block kind, the values of
// every data type and layout, the data in plain, listed and compressed blocks, and crafted
// files whose links, lists and compressed blocks lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Mdf4Files.h"
#include "MdfImage.h"
#include "mesquon/MdfFile.h"
#include "mesquon/QXMDFStatus.h"

using namespace mdftest;
using mesquon::Column;
using mesquon::MdfFile;
using mesquon::SampleType;

namespace {

// Every channel's values of the standard group, checked against Records().
void ExpectStandardValues(MdfFile& f, std::size_t records = kRecords) {
  const auto& g = f.GetGroup(0);
  ASSERT_EQ(g.channels.size(), 7u);
  const std::size_t all[] = {0, 1, 2, 3, 4, 5, 6};
  // Only column 0's size is checked; the loop then indexes every column up to records, so all
  // seven must hold at least that many values.
  const std::vector<Column> cols = f.Read(0, all);
  ASSERT_EQ(cols[0].Size(), records);
  for (std::size_t i = 0; i < records; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cols[0].Values<double>()[i], 0.5 * static_cast<double>(i));
    EXPECT_EQ(cols[1].Values<std::uint64_t>()[i], i);
    // The 12-bit field wraps: for i = 11, 11 × 377 = 4147 and 4147 & 0xFFF = 51.
    EXPECT_EQ(cols[2].Values<std::uint16_t>()[i], (i * 377) & 0xFFF);
    EXPECT_EQ(cols[3].Values<std::int16_t>()[i], -static_cast<int>(i) * 100);
    EXPECT_EQ(cols[4].Values<float>()[i], 1.25f * static_cast<float>(i));
    // The text is "a" followed by the last decimal digit of i, so record 12 gives "a2".
    EXPECT_EQ(cols[5].TextAt(i), std::string("a") + static_cast<char>('0' + i % 10));
    // Values from 4000000000 upward fit an unsigned 32-bit type but not a signed one, so the sign
    // must not be extended.
    EXPECT_EQ(cols[6].Values<std::uint32_t>()[i], 4000000000u + i);
  }
}

TEST(Mdf4Catalog, EveryVersionGivesTheSameCatalogAndValues) {
  // Each version builds the same standard file with its data in one DT block, and the catalog and
  // values below must not depend on the version.
  for (std::uint16_t version : {400, 410, 411}) {
    SCOPED_TRACE(version);
    SavedFile file(Standard(version, [](Mdf4Image& m) { return m.Dt(Records()); }), "mdf4-versions.mf4");
    MdfFile f = MdfFile::Open(file.path);
    const auto& c = f.GetCatalog();
    EXPECT_EQ(c.version, version);
    // The format ID splits the number into major and minor parts: 410 gives "4" + "." + "1" + "0"
    // = "4.10", and 400 gives "4.00".
    EXPECT_EQ(c.formatId, std::to_string(version / 100) + "." + std::to_string(version % 100 / 10) + std::to_string(version % 10));
    EXPECT_EQ(c.programId, "Tests");
    EXPECT_EQ(c.comment, "<HDcomment><TX>drive</TX></HDcomment>");
    EXPECT_EQ(c.startTimeNs, 1765000000000000000ull);
    EXPECT_EQ(c.timeZoneMinutes, 60);
    ASSERT_EQ(c.history.size(), 2u);
    EXPECT_EQ(c.history[0].comment, "<FHcomment><TX>first</TX></FHcomment>");
    EXPECT_EQ(c.history[1].timeNs, 2u);
    ASSERT_EQ(c.groups.size(), 1u);
    // On failure the first group diagnostic, if there is one, is printed.
    EXPECT_TRUE(c.Clean()) << (c.groups[0].diagnostics.empty() ? "" : c.groups[0].diagnostics[0].message);
    const auto& g = c.groups[0];
    EXPECT_EQ(g.acquisitionName, "fast");
    EXPECT_EQ(g.recordSize, kRecordSize);
    EXPECT_EQ(g.availableRecords, kRecords);
    EXPECT_EQ(g.master, 0);
    const auto& ch = g.channels;
    EXPECT_EQ(ch[0].Name(), "time");
    EXPECT_TRUE(ch[0].IsMaster());
    EXPECT_EQ(ch[0].syncType, 1);
    EXPECT_EQ(ch[0].conversion.unit, "s");
    EXPECT_EQ(ch[1].storedChannelType, 6);
    EXPECT_FALSE(ch[1].IsMaster());
    EXPECT_EQ(ch[2].source, "ECU 1");
    EXPECT_EQ(ch[2].firstBit, 3);
    EXPECT_EQ(ch[2].additionalByteOffset, 8);
    EXPECT_EQ(ch[2].sampleType, SampleType::U16);
    EXPECT_EQ(ch[3].comment, "<CNcomment><TX>signed</TX></CNcomment>");
    EXPECT_TRUE(ch[3].bigEndian);
    EXPECT_EQ(ch[3].storedDataType, 3);
    EXPECT_EQ(ch[3].dataType, 10);
    EXPECT_EQ(ch[4].conversion.Type(), mesquon::ConversionType::Linear);
    EXPECT_EQ(ch[4].conversion.parameters, (std::vector<double>{10.0, 2.0}));
    EXPECT_EQ(ch[4].conversion.unit, "V");
    EXPECT_EQ(ch[5].sampleType, SampleType::String);
    EXPECT_EQ(ch[6].conversion.unit, "rpm");
    // A unit is reported even with no conversion present, so the unit and the presence of a
    // conversion are separate facts.
    EXPECT_FALSE(ch[6].conversion.present);
    ExpectStandardValues(f);
  }
}

// The same records in every form the data may take.
TEST(Mdf4Data, EveryStorageGivesTheSameRecords) {
  // The raw bytes of every standard record; each form below stores these same bytes in a different
  // way.
  const std::vector<unsigned char> all = Records();
  // Fragment bounds that cut records in two.
  const std::size_t cut1 = 37, cut2 = 150;
  // Each form writes its blocks into the image and returns the offset the group's data link is
  // given.
  struct Form {
    const char* name;
    std::function<std::uint64_t(Mdf4Image&)> data;
  };
  const Form forms[] = {
      {"DT", [&](Mdf4Image& m) { return m.Dt(all); }},
      {"DZ deflate", [&](Mdf4Image& m) { return m.Dz(all, 0); }},
      {"DZ transposed", [&](Mdf4Image& m) { return m.Dz(all, 1, kRecordSize); }},
      {"DZ transposed, columns not the record size", [&](Mdf4Image& m) { return m.Dz(all, 1, 7); }},
      {"DL of DTs, chained",
       [&](Mdf4Image& m) {
         // The chain is built back to front: the second DL, holding the bytes from cut2 on, is
         // written first so that the first DL can link to it. DL offsets are byte positions in the
         // record stream (0, 37, 150), not record numbers.
         const std::uint64_t second = m.Dl(0, {m.Dt(Slice(all, cut2, all.size()))}, {cut2});
         return m.Dl(second, {m.Dt(Slice(all, 0, cut1)), m.Dt(Slice(all, cut1, cut2))}, {0, cut1});
       }},
      {"HL of DZ and DT",
       [&](Mdf4Image& m) {
         // One DL mixes a transposed DZ, a plain DT and a deflated DZ, each holding a fragment
         // that starts or ends mid-record.
         return m.Hl(m.Dl(0, {m.Dz(Slice(all, 0, cut1), 1, kRecordSize), m.Dt(Slice(all, cut1, cut2)), m.Dz(Slice(all, cut2, all.size()))},
                          {0, cut1, cut2}), 1);
       }},
      {"DV (stored by columns)", [&](Mdf4Image& m) { return m.Dt(all, "DV"); }},
      {"LD of DV and DZ of DV",
       [&](Mdf4Image& m) {
         // LD offsets count records, not bytes: the first DV holds exactly 4 records (4 ×
         // kRecordSize bytes), so the second DV starts at record 4.
         return m.Ld(0, {m.Dt(Slice(all, 0, 4 * kRecordSize), "DV"), m.Dz(Slice(all, 4 * kRecordSize, all.size()), 0, 0, "DV")},
                     {}, {0, 4});
       }},
      {"HL of chained LDs",
       [&](Mdf4Image& m) {
         // Again the later LD is written first and linked from the earlier one, and the HL wraps
         // the head of the chain.
         const std::uint64_t second = m.Ld(0, {m.Dt(Slice(all, 4 * kRecordSize, all.size()), "DV")}, {}, {4});
         return m.Hl(m.Ld(second, {m.Dt(Slice(all, 0, 4 * kRecordSize), "DV")}, {}, {0}), 0);
       }},
      {"DT longer than the records", [&](Mdf4Image& m) {
         // Eleven 0xEE bytes follow the records. The declared record count still bounds what is
         // read, so the values and the single stored region match plain DT.
         std::vector<unsigned char> more = all;
         more.resize(all.size() + 11, 0xEE);
         return m.Dt(more);
       }},
  };
  for (const Form& form : forms) {
      SCOPED_TRACE(form.name);
      SavedFile file(Standard(410, form.data), "mdf4-forms.mf4");
      MdfFile f = MdfFile::Open(file.path);
      ASSERT_TRUE(f.GetCatalog().Clean()) << f.GetGroup(0).diagnostics.front().message;
      ExpectStandardValues(f);
      // Chunks of 3 records and a range in the middle give the same values.
      mesquon::Chunk chunk;
      // Channels 2 then 0 are asked for in chunks of 3, over first 2 and count 7 (records 2 to 8).
      // So columns[0] is the 12-bit field and columns[1] the time, and r turns a chunk position
      // back into a record index.
      auto cursor = f.Chunks(0, {2, 0}, 3, {2, 7});
      std::size_t seen = 0;
      while (cursor.Next(chunk)) {
        for (std::size_t i = 0; i < chunk.count; ++i) {
          const std::size_t r = chunk.first + i;
          EXPECT_EQ(chunk.columns[0].Values<std::uint16_t>()[i], (r * 377) & 0xFFF);
          EXPECT_EQ(chunk.columns[1].Values<double>()[i], 0.5 * static_cast<double>(r));
        }
        seen += chunk.count;
      }
      // However the range is split into chunks, their counts must add up to the 7 records asked
      // for.
      EXPECT_EQ(seen, 7u);
      // Times are 0.5 × i, so 1.0, 1.5 and 2.0 fall on records 2, 3 and 4. Both bounds are
      // inclusive, which gives first 2 and count 3.
      const auto range = f.TimeRange(0, 1.0, 2.0);
      EXPECT_EQ(range.first, 2u);
      EXPECT_EQ(range.count, 3u);
      // Records stored as they are read lie in the file: their regions give exactly them.
      const std::vector<mesquon::FileRegion> regions = f.StoredRecords(0);
      const std::string name = form.name;
      if (name.rfind("DT", 0) == 0 || name.rfind("DL", 0) == 0) {
        // The image is rebuilt to get its bytes. This relies on Standard laying out the same
        // blocks at the same offsets each time it is given the same data function.
        const std::vector<unsigned char> bytes = Standard(410, form.data).bytes;
        std::vector<unsigned char> stored;
        for (const mesquon::FileRegion& r : regions)
          stored.insert(stored.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
        EXPECT_EQ(stored, all);
        // The chained DL holds three DT fragments, so it gives three regions. Each DT form, the
        // over-long one included, needs one region whose size leaves out the surplus bytes.
        EXPECT_EQ(regions.size(), name.rfind("DL", 0) == 0 ? 3u : 1u);
      } else {
        EXPECT_TRUE(regions.empty());
      }
  }
}

// Crafted files: each fault has its outcome, never a crash or a loop.
TEST(Mdf4Hostile, LyingLinksListsAndCompressedBlocks) {
  const std::vector<unsigned char> all = Records();
  struct Case {
    const char* name;
    std::function<void(Mdf4Image&)> spoil;  // applied to the standard file with a DT
    std::size_t records;                    // what Read gives
    const char* diagnostic;                 // part of the first group's (or file's) diagnostic
  };
  auto standard = [&](Mdf4Image& m) { return m.Dt(all); };
  (void)standard;
  // For each case, records is the master column length Read must give. The diagnostic text must
  // appear among the file, group or channel messages.
  const Case cases[] = {
      {"a channel name link outside the file",
       [](Mdf4Image& m) {
         // Walks the links. 64 + 24 is the header's first link, the first data group. Link 1 of a
         // data group (offset + 32) is its channel group, and link 1 of that is the first channel,
         // whose link 2 is the name link pointed past the end.
         const std::uint64_t cn = Get(m, Get(m, Get(m, 64 + 24) + 32) + 32);
         m.SetLink(cn, 2, m.bytes.size() + 4096);
       },
       kRecords, "outside the file"},
      {"a text block of no characters as a channel name",
       [](Mdf4Image& m) {
         const std::uint64_t cn = Get(m, Get(m, Get(m, 64 + 24) + 32) + 32);
         // A TX block built with no links and no data stands as the empty name, and the values
         // must still be read in full.
         m.SetLink(cn, 2, m.Block("TX", {}, {}));
         m.SetLink(cn, 7, m.bytes.size() + 64);  // and a comment link outside, for a diagnostic
       },
       kRecords, "outside the file"},
      {"a channel-group link outside the file",
       [](Mdf4Image& m) { m.SetLink(Get(m, Get(m, 64 + 24) + 32), 2, m.bytes.size() - 8); },
       kRecords, "outside the file"},
      {"a data link outside the file", [](Mdf4Image& m) { m.SetLink(Get(m, 64 + 24), 2, 1ull << 40); }, 0, "outside the file"},
      {"a data-group chain that loops",
       [](Mdf4Image& m) {
         const std::uint64_t dg = Get(m, 64 + 24);
         // The data group's next link points at itself, so the chain would never end. The one
         // group is still read in full and the loop is reported.
         m.SetLink(dg, 0, dg);
       },
       kRecords, "loops"},
      {"a DL chain that loops",
       [&](Mdf4Image& m) {
         // A DL holding 48 bytes of records, whose next link is then set to itself. The case
         // expects the 2 records those bytes hold, plus a diagnostic naming the loop.
         const std::uint64_t dl = m.Dl(0, {m.Dt(Slice(all, 0, 48))}, {0});
         m.SetLink(dl, 0, dl);
         m.SetLink(Get(m, 64 + 24), 2, dl);
       },
       2, "loops"},
      {"an LD chain that loops",
       [&](Mdf4Image& m) {
         // The same for an LD chain: its DV fragment gives 2 records before the self-link is
         // found.
         const std::uint64_t ld = m.Ld(0, {m.Dt(Slice(all, 0, 48), "DV")}, {}, {0});
         m.SetLink(ld, 0, ld);
         m.SetLink(Get(m, 64 + 24), 2, ld);
       },
       2, "loops"},
      {"an LD listing more blocks than it links",
       [&](Mdf4Image& m) {
         const std::uint64_t ld = m.Ld(0, {m.Dt(all, "DV")}, {}, {0});
         // The LD has two links, its next link and one data link, so 24 + 2 × 8 is the first field
         // after them. Four bytes on, the 32-bit count is raised to 5, the number the expected
         // diagnostic quotes against the 2 links.
         m.Put(ld + 24 + 2 * 8 + 4, 5, 4);
         m.SetLink(Get(m, 64 + 24), 2, ld);
       },
       0, "lists 5 blocks but has 2 links"},
      {"a DZ declaring a huge size",
       [&](Mdf4Image& m) {
         const std::uint64_t dz = m.Dz(all);
         // Overwrites the DZ's declared size with 2^40 bytes, far past what its compressed bytes
         // inflate to, so no record is read.
         m.Put(dz + 32, 1ull << 40, 8);
         m.SetLink(Get(m, 64 + 24), 2, dz);
       },
       0, "more than deflate can give"},
      {"a DZ declaring more than it gives",
       [&](Mdf4Image& m) {
         const std::uint64_t dz = m.Dz(all);
         // A declared size only 24 bytes above the real one is still refused as a whole. Read
         // gives 0 records, not the records that did inflate.
         m.Put(dz + 32, all.size() + 24, 8);
         m.SetLink(Get(m, 64 + 24), 2, dz);
       },
       0, "are declared"},
      {"a DZ with corrupt bytes",
       [&](Mdf4Image& m) {
         const std::uint64_t dz = m.Dz(all);
         // Flips ten bytes inside the DZ block so that inflating fails. No records are given, and
         // the diagnostic names the compressed data.
         for (std::size_t i = 60; i < 70; ++i) m.bytes[dz + i] ^= 0x5A;
         m.SetLink(Get(m, 64 + 24), 2, dz);
       },
       0, "compressed data"},
      {"one record larger than a file of this size may take in memory",
       [&](Mdf4Image& m) {
         // Offset 80 is the cycle count, set to one record: 24 + 6 × 8 + 8, the field the unsorted
         // test sets as a group's declared record count. Offset 96 gets 96 × 2^20 = 100663296, the
         // record size in the expected message. One zero-filled record of that size deflates to a
         // small DZ, so the file stays small while its one record would not.
         const std::uint64_t cg = Get(m, Get(m, 64 + 24) + 32);
         m.Put(cg + 80, 1, 8);
         m.Put(cg + 96, 96u << 20, 4);
         m.SetLink(Get(m, 64 + 24), 2, m.Dz(std::vector<unsigned char>(96u << 20)));
       },
       0, "records of 100663296 bytes take more memory than a file of this size may"},
      {"values and invalidation bytes of records stored by columns, together past 32 bits",
       [&](Mdf4Image& m) {
         // 8 value bytes plus 0xFFFFFFFF invalidation bytes make 4294967303 bytes, more than 32
         // bits can hold and the figure in the expected message. The data is stored by columns in
         // a DV.
         const std::uint64_t cg = Get(m, Get(m, 64 + 24) + 32);
         m.Put(cg + 96, 8, 4);
         m.Put(cg + 100, 0xFFFFFFFFu, 4);
         m.SetLink(Get(m, 64 + 24), 2, m.Dt(Slice(all, 0, 64), "DV"));
       },
       0, "the record of 4294967303 bytes is too large to read"},
      {"a DT cut by the end of the file", [&](Mdf4Image& m) { m.bytes.resize(m.bytes.size() - 30); }, 8, "cut by the end"},
      {"a channel chain that loops",
       [](Mdf4Image& m) {
         // The first channel's next link names itself. The master is still read in full and the
         // loop is reported.
         const std::uint64_t cn = Get(m, Get(m, Get(m, 64 + 24) + 32) + 32);
         m.SetLink(cn, 0, cn);
       },
       kRecords, "loops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The standard file with its DT written last, so that a spoiled DT is at the end.
    Mdf4Image m = Standard(410, [&](Mdf4Image&) { return 0; });
    const std::uint64_t dt = m.Dt(all);
    m.SetLink(Get(m, 64 + 24), 2, dt);
    // The spoil runs after the DT is linked, so a case can relink the data or cut the file's end
    // through the DT.
    c.spoil(m);
    SavedFile file(m, "mdf4-hostile.mf4");
    MdfFile f = MdfFile::Open(file.path);
    const auto& cat = f.GetCatalog();
    std::string messages;
    // Messages are gathered before Read, from the file, every group and every channel, and printed
    // if the length is wrong.
    for (const auto& d : cat.diagnostics) messages += d.message + "\n";
    for (const auto& g : cat.groups) {
      for (const auto& d : g.diagnostics) messages += d.message + "\n";
      for (const auto& ch : g.channels)
        for (const auto& d : ch.diagnostics) messages += d.message + "\n";
    }
    ASSERT_FALSE(cat.groups.empty());
    const std::size_t master[] = {0};
    // Only the master column is read; its length tells how many records survived the spoil.
    EXPECT_EQ(f.Read(0, master)[0].Size(), c.records) << messages;
    // What only reading the data finds is then among the group's diagnostics.
    for (const auto& d : cat.groups[0].diagnostics) messages += d.message + "\n";
    EXPECT_NE(messages.find(c.diagnostic), std::string::npos) << messages;
  }
}

}  // namespace

namespace {

TEST(Mdf4Unsorted, RecordIdsOfEverySizeWithVlsdRecordsBetween) {
  // Each record ID width from 1 to 8 bytes, with the two groups' records and VLSD records in one
  // data stream.
  for (std::uint8_t idBytes : {1, 2, 4, 8}) {
    SCOPED_TRACE(int{idBytes});
    SavedFile file(Unsorted(idBytes), "mdf4-unsorted.mf4");
    MdfFile f = MdfFile::Open(file.path);
    ASSERT_EQ(f.GetCatalog().groups.size(), 2u);  // the VLSD group holds no channels
    EXPECT_TRUE(f.GetCatalog().Clean());
    EXPECT_EQ(f.GetGroup(1).recordIdBytes, idBytes);
    const Column a = f.Read(0, 0);
    ASSERT_EQ(a.Size(), 3u);
    EXPECT_EQ(a.Values<std::uint16_t>()[2], 102);
    // Group 1 is read over first 1, count 1, which is only its second record, value 2.5.
    const Column b = f.Read(1, 0, {1, 1});
    ASSERT_EQ(b.Size(), 1u);
    EXPECT_EQ(b.Values<double>()[0], 2.5);
    // Both groups in one pass.
    mesquon::Chunk chunk;
    // One cursor covers channel 0 of both groups in chunks of 2. chunk.group says which group each
    // chunk belongs to, so counts are summed per group.
    auto cursor = f.Chunks({{0, {0}}, {1, {0}}}, 2);
    std::size_t records[2] = {};
    while (cursor.Next(chunk)) records[chunk.group] += chunk.count;
    EXPECT_EQ(records[0], 3u);
    EXPECT_EQ(records[1], 2u);
    EXPECT_EQ(f.RecordsOf(0), 3u);
  }
}

TEST(Mdf4Unsorted, AnUnknownRecordIdEndsTheRecordsWithADiagnostic) {
  // Two records of a group that declares three, then an ID of no group.
  Mdf4Image m = Unsorted(2, {9, 0, 1, 0});
  // 24 + 6 × 8 + 8 skips the block header, the channel group's six links and the 8 bytes after
  // them, landing on the count the trailing comment names.
  m.Put(Get(m, Get(m, 64 + 24) + 32) + 24 + 6 * 8 + 8, 4, 8);  // group a declares 4 records
  SavedFile file(m, "mdf4-unsorted-unknown.mf4");
  MdfFile f = MdfFile::Open(file.path);
  // Read and RecordsOf agree on the 3 records found before ID 9, below the declared 4.
  EXPECT_EQ(f.Read(0, 0).Size(), 3u);
  EXPECT_EQ(f.RecordsOf(0), 3u);
  ASSERT_FALSE(f.GetGroup(0).diagnostics.empty());
  EXPECT_NE(f.GetGroup(0).diagnostics.back().message.find("record ID 9 belongs to no channel group"), std::string::npos)
      << f.GetGroup(0).diagnostics.back().message;
}

}  // namespace

namespace {

TEST(Mdf4Invalidation, BitsBesideTheValues) {
  Mdf4Image m(411);
  // Channels are chained back to front, each new one linking to the one made before it. The
  // group's order is therefore bit, outside, all, plain (channels 0 to 3).
  Mdf4Image::Cn4 plain;
  plain.byteOffset = 1;
  Mdf4Image::Cn4 all;
  all.next = m.Channel("plain", plain);
  all.byteOffset = 1;
  all.flags = 1;  // every value invalid
  Mdf4Image::Cn4 outside;
  outside.next = m.Channel("all", all);
  outside.byteOffset = 1;
  outside.flags = 2;
  outside.invalPos = 9;  // past the one invalidation byte
  Mdf4Image::Cn4 bit;
  bit.next = m.Channel("outside", outside);
  bit.flags = 2;
  // Bit 3 of the one invalidation byte. The bytes below set bits 0 to 2 in every record, so only
  // bit 3 may decide validity.
  bit.invalPos = 3;
  Mdf4Image::Cg4 cg;
  cg.cn = m.Channel("bit", bit);
  cg.cycles = 5;
  // 2 data bytes plus 1 invalidation byte give the record size of 3 checked below.
  cg.dataBytes = 2;
  cg.invalBytes = 1;
  // The records (two value bytes, one invalidation byte) in rows, or by columns (4.2).
  std::vector<unsigned char> records, values, flags;
  for (unsigned char i = 0; i < 5; ++i) {
    // Record i's byte is (i % 2) << 3 | 0x7: 0x07 for even i and 0x0F for odd i, which gives the
    // flags 0, 1, 0, 1, 0.
    const unsigned char v[] = {i, static_cast<unsigned char>(10 + i)}, inval = static_cast<unsigned char>((i % 2) << 3 | 0x7);
    records.insert(records.end(), {v[0], v[1], inval});
    values.insert(values.end(), v, v + 2);
    flags.push_back(inval);
  }
  const std::uint64_t cgAt = m.Cg(cg);
  struct Form {
    const char* name;
    std::function<std::uint64_t(Mdf4Image&)> data;
    std::vector<std::uint8_t> bitFlags;  // of channel "bit"
  };
  const std::vector<std::uint8_t> stored = {0, 1, 0, 1, 0};
  const Form forms[] = {
      {"DT", [&](Mdf4Image& img) { return img.Dt(records); }, stored},
      {"LD with DI blocks",
       [&](Mdf4Image& img) {
         // Offsets {0, 3} count records. Six value bytes are 3 records of 2 bytes, and the DI
         // fragments split the flag bytes at the same record, into 3 bytes and 2.
         return img.Ld(0, {img.Dt(Slice(values, 0, 6), "DV"), img.Dt(Slice(values, 6, 10), "DV")},
                       {img.Dt(Slice(flags, 0, 3), "DI"), img.Dz(Slice(flags, 3, 5), 0, 0, "DI")}, {0, 3});
       },
       stored},
      {"HL of an LD whose second DI is left out (all valid)",
       [&](Mdf4Image& img) {
         // The second DI link is 0, so records 3 and 4 have no flags and count as valid; record
         // 3's flag turns from 1 to 0.
         return img.Hl(img.Ld(0, {img.Dz(Slice(values, 0, 6), 0, 0, "DV"), img.Dt(Slice(values, 6, 10), "DV")},
                              {img.Dt(Slice(flags, 0, 3), "DI"), 0}, {0, 3}),
                       0);
       },
       {0, 1, 0, 0, 0}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // Each form gets its own copy of the shared blocks. A new data group names the common channel
    // group and is linked from the header.
    Mdf4Image copy = m;
    copy.HdLink(0, copy.Dg(0, cgAt, form.data(copy)));
    SavedFile file(copy, "mdf4-invalid.mf4");
    MdfFile f = MdfFile::Open(file.path);
    const auto& g = f.GetGroup(0);
    EXPECT_EQ(g.recordSize, 3u);
    EXPECT_EQ(f.ReadInvalid(0, 0), form.bitFlags) << (g.diagnostics.empty() ? "" : g.diagnostics[0].message);
    // Record 3 of "bit" holds value byte 3, and record 4 of "plain" (offset 1) holds 10 + 4 = 14,
    // so splitting values from flags must not shift them.
    EXPECT_EQ(f.Read(0, 0).Values<std::uint8_t>()[3], 3);  // the value stays beside its flag
    EXPECT_EQ(f.Read(0, 3).Values<std::uint8_t>()[4], 14);
    ASSERT_EQ(g.channels[1].diagnostics.size(), 1u);
    EXPECT_NE(g.channels[1].diagnostics[0].message.find("past the group's invalidation bytes"), std::string::npos);
    // "outside" gives no flags because its bit lies past the invalidation byte. "all" has every
    // value invalid, and "plain" has no flags.
    EXPECT_TRUE(f.ReadInvalid(0, 1).empty());
    EXPECT_EQ(f.ReadInvalid(0, 2), (std::vector<std::uint8_t>(5, 1)));
    EXPECT_TRUE(f.ReadInvalid(0, 3).empty());
    // Chunks carry the same flags, per column.
    mesquon::Chunk chunk;
    // Channels 3 and 0 over records 1 to 3, in chunks of 2. The first chunk holds records 1 and 2:
    // "plain" gives no flags and "bit" gives those of records 1 and 2.
    auto cursor = f.Chunks(0, {3, 0}, 2, {1, 3});
    ASSERT_TRUE(cursor.Next(chunk));
    EXPECT_TRUE(chunk.invalid[0].empty());
    EXPECT_EQ(chunk.invalid[1], (std::vector<std::uint8_t>{form.bitFlags[1], form.bitFlags[2]}));
  }
}

}  // namespace

namespace {

TEST(Mdf4Texts, EveryEncodingGivenAsUtf8) {
  struct Field {
    std::uint8_t dataType;
    std::vector<unsigned char> bytes;  // 8 bytes
    std::string text;
  };
  // Data types 6 to 9 read Latin-1, UTF-8, UTF-16 little-endian and UTF-16 big-endian. A text ends
  // at its first zero byte or zero code unit, so the bytes after it are dropped. A surrogate pair
  // becomes one four-byte UTF-8 character, and an unpaired one becomes U+FFFD (EF BF BD).
  const Field fields[] = {
      {6, {'K', 0xF6, 'l', 'n', 0, 'x', 'x', 'x'}, "K\xC3\xB6ln"},
      {7, {'a', 0xC3, 0xA4, 0, 'z', 'z', 'z', 'z'}, "a\xC3\xA4"},
      {8, {0xAC, 0x20, 'A', 0, 0x3D, 0xD8, 0x00, 0xDE}, "\xE2\x82\xAC" "A\xF0\x9F\x98\x80"},
      {9, {0x20, 0xAC, 0, 'B', 0, 0, 0, 'C'}, "\xE2\x82\xAC" "B"},
      {8, {0x00, 0xD8, 'x', 0, 0, 0, 0, 0}, "\xEF\xBF\xBDx"},  // an unpaired surrogate
  };
  Mdf4Image m(410);
  std::uint64_t next = 0;
  std::vector<unsigned char> record;
  // Channels are made from last to first so the chain starts at t0. Channel i covers bytes 8 × i
  // to 8 × i + 7 of a 40-byte record.
  for (std::size_t i = std::size(fields); i-- > 0;) {
    Mdf4Image::Cn4 cn;
    cn.next = next;
    cn.dataType = fields[i].dataType;
    cn.byteOffset = static_cast<std::uint32_t>(8 * i);
    cn.bits = 64;
    next = m.Channel("t" + std::to_string(i), cn);
  }
  for (const Field& f : fields) record.insert(record.end(), f.bytes.begin(), f.bytes.end());
  Mdf4Image::Cg4 cg;
  cg.cn = next;
  cg.cycles = 2;
  cg.dataBytes = static_cast<std::uint32_t>(record.size());
  std::vector<unsigned char> two = record;
  // Two identical records are stored, and record 1 is read so that offsets past the first record
  // are checked too.
  two.insert(two.end(), record.begin(), record.end());
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt(two)));
  SavedFile file(m, "mdf4-texts.mf4");
  MdfFile f = MdfFile::Open(file.path);
  ASSERT_TRUE(f.GetCatalog().Clean());
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(i);
    const Column c = f.Read(0, i);
    EXPECT_EQ(c.Type(), SampleType::String);
    EXPECT_EQ(c.TextAt(1), fields[i].text);
  }
}

}  // namespace

namespace {

TEST(Mdf4Catalog, AttachmentsEventsAndHierarchy) {
  Mdf4Image m(410);
  const std::string content = "calibration data, calibration data, calibration data";
  std::vector<unsigned char> plain(content.begin(), content.end());
  // zlib level 9 deflates the content; compressBound gives enough room, and zsize shrinks to the
  // real length.
  uLongf zsize = compressBound(static_cast<uLong>(plain.size()));
  std::vector<unsigned char> z(zsize);
  compress2(z.data(), &zsize, plain.data(), static_cast<uLong>(plain.size()), 9);
  z.resize(zsize);
  // AT links are next, file name, MIME type and comment. The fields are flags, a 16-bit index, 4
  // reserved bytes, a 16-byte checksum left zero, the original size, the embedded size and the
  // embedded bytes.
  auto at = [&](std::uint64_t next, const std::string& name, std::uint16_t flags, const std::vector<unsigned char>& bytes,
                std::uint64_t original) {
    return m.Block("AT", {next, m.Tx(name), m.Tx("application/octet-stream"), 0},
                   Fields().U16(flags).U16(0).U32(0).Zeros(16).U64(original).U64(bytes.size()).Bytes(bytes).b);
  };
  // Built back to front, so the header's chain reads plain, packed, lying, external as attachments
  // 0 to 3. Flag 1 marks embedded and 3 embedded and compressed, as the checks on attachments 1
  // and 3 show; 0 leaves the last external with no bytes.
  const std::uint64_t external = at(0, "beside.dbc", 0, {}, 0);
  // Holds the same deflated bytes but declares an original size one byte larger, so reading it
  // must fail.
  const std::uint64_t lying = at(external, "lying.bin", 3, z, plain.size() + 1);
  const std::uint64_t zipped = at(lying, "packed.bin", 3, z, plain.size());
  m.HdLink(3, at(zipped, "plain.bin", 1, plain, plain.size()));
  // The event's base value 3 times its factor 0.5 gives the sync value 1.5 checked below.
  m.HdLink(4, m.Block("EV", {0, 0, 0, m.Tx("marker"), 0},
                      Fields().U8(6).U8(1).U8(0).U8(4).U8(0).Zeros(3).U32(0).U16(0).U16(0).U64(3).Real(0.5).b));
  // CH links are next, first child, name and comment. The inner block is the outer's child, so the
  // flattened hierarchy lists outer, then inner at depth 1.
  const std::uint64_t child = m.Block("CH", {0, 0, m.Tx("inner"), 0}, Fields().U32(0).U8(2).Zeros(3).b);
  m.HdLink(2, m.Block("CH", {0, child, m.Tx("outer"), 0}, Fields().U32(0).U8(0).Zeros(3).b));
  SavedFile file(m, "mdf4-at.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const auto& c = f.GetCatalog();
  EXPECT_TRUE(c.Clean());
  ASSERT_EQ(c.attachments.size(), 4u);
  EXPECT_EQ(c.attachments[0].fileName, "plain.bin");
  EXPECT_EQ(f.ReadAttachment(0), plain);
  EXPECT_TRUE(c.attachments[1].compressed);
  EXPECT_EQ(f.ReadAttachment(1), plain);
  EXPECT_THROW(f.ReadAttachment(2), mesquon::Error);  // declares one byte more than it holds
  EXPECT_FALSE(c.attachments[3].embedded);
  // The external attachment has no bytes in the file, and index 4 is past the four attachments, so
  // both throw.
  EXPECT_THROW(f.ReadAttachment(3), mesquon::Error);
  EXPECT_THROW(f.ReadAttachment(4), mesquon::Error);
  ASSERT_EQ(c.events.size(), 1u);
  EXPECT_EQ(c.events[0].name, "marker");
  EXPECT_EQ(c.events[0].type, 6);
  EXPECT_EQ(c.events[0].syncValue, 1.5);
  ASSERT_EQ(c.hierarchy.size(), 2u);
  EXPECT_EQ(c.hierarchy[1].name, "inner");
  EXPECT_EQ(c.hierarchy[1].depth, 1u);
  EXPECT_EQ(c.hierarchy[1].type, 2);
}

}  // namespace

namespace {

TEST(Mdf4Arrays, PlainFixedArraysBecomeOneChannelPerElement) {
  Mdf4Image m(410);
  // CA fields are type 0, the storage kind, the number of dimensions, zero flags, the byte stride
  // between elements and an invalidation bit base of 1, followed by each dimension's size.
  auto ca = [&](std::uint8_t storage, const std::vector<std::uint64_t>& dims, std::int32_t stride) {
    Fields f;
    f.U8(0).U8(storage).U16(dims.size()).U32(0).U32(static_cast<std::uint32_t>(stride)).U32(1);
    for (std::uint64_t d : dims) f.U64(d);
    return m.Block("CA", {0}, f.b);
  };
  Mdf4Image::Cn4 other;  // a CG-template array: not read as elements
  other.byteOffset = 0;
  // Storage 1 is not a plain fixed array, so "other" stays one channel, with a diagnostic.
  other.composition = ca(1, {2}, 1);
  Mdf4Image::Cn4 matrix;
  matrix.next = m.Channel("other", other);
  matrix.bits = 16;
  matrix.flags = 2;
  // A 2 × 3 array of 16-bit values 2 bytes apart, 12 bytes in all, each element with its own
  // invalidation bit.
  matrix.composition = ca(0, {2, 3}, 2);
  Mdf4Image::Cg4 cg;
  cg.cn = m.Channel("m", matrix);
  cg.cycles = 2;
  cg.dataBytes = 12;
  cg.invalBytes = 1;
  std::vector<unsigned char> records;
  for (unsigned char r = 0; r < 2; ++r) {
    // Element e of record r holds 10 × r + e as a little-endian 16-bit value.
    for (unsigned char e = 0; e < 6; ++e) records.insert(records.end(), {static_cast<unsigned char>(10 * r + e), 0});
    records.push_back(static_cast<unsigned char>(1u << (r + 1)));  // element r+1 invalid in record r
  }
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt(records)));
  SavedFile file(m, "mdf4-array.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const auto& g = f.GetGroup(0);
  // The six elements, named row by row, come first and "other" last, so channel 5 is m[1][2] (1 ×
  // 3 + 2).
  ASSERT_EQ(g.channels.size(), 7u);
  EXPECT_EQ(g.channels[0].shortName, "m[0][0]");
  EXPECT_EQ(g.channels[5].shortName, "m[1][2]");
  // Record 1 of m[1][2] is 10 + 5 = 15, and record 0 of m[1][1] is 4.
  EXPECT_EQ(f.Read(0, 5).Values<std::uint16_t>()[1], 15);
  EXPECT_EQ(f.Read(0, 4).Values<std::uint16_t>()[0], 4);
  // Record 0's byte 0x02 marks element 1 and record 1's byte 0x04 marks element 2, so each flag
  // lands on one element in one record.
  EXPECT_EQ(f.ReadInvalid(0, 1), (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(f.ReadInvalid(0, 2), (std::vector<std::uint8_t>{0, 1}));
  ASSERT_EQ(g.channels[6].diagnostics.size(), 1u);
  EXPECT_NE(g.channels[6].diagnostics[0].message.find("only plain fixed arrays"), std::string::npos);
}

}  // namespace

namespace {

// A file its writer did not finalize: the cycle count says 0, the data (in rows or stored by
// columns) holds every record.
TEST(Mdf4Unfinished, StaleCycleCountsAreTakenFromTheData) {
  for (const char* block : {"DT", "DV"}) {
    SCOPED_TRACE(block);
    Mdf4Image m = Standard(420, [&](Mdf4Image& image) { return image.Dt(Records(), block); }, 0);
    // The identification "UnFinMF " marks the file as not finalized, and the flags at offset 60
    // say what was left stale.
    std::memcpy(m.bytes.data(), "UnFinMF ", 8);
    m.Put(60, 1, 2);  // cycle counts not updated
    SavedFile file(m, "mdf4-unfinished.mf4");
    MdfFile f = MdfFile::Open(file.path);
    // The record count is taken from the data, not from the declared 0.
    EXPECT_EQ(f.GetGroup(0).recordCount, kRecords);
    ExpectStandardValues(f);
    ASSERT_FALSE(f.GetCatalog().diagnostics.empty());
    EXPECT_EQ(f.GetCatalog().diagnostics[0].code, mesquon::kStatusFileUnfinished);
    // Without the flag the declared count stands, and the surplus data is not records.
    m.Put(60, 0, 2);
    SavedFile finished(m, "mdf4-unfinished-no-flag.mf4");
    // With the flags cleared, the same bytes give no records: the declared 0 stands.
    EXPECT_EQ(MdfFile::Open(finished.path).GetGroup(0).availableRecords, 0u);
  }
  Mdf4Image m;
  // A DT block, the last block of the file, whose length says nothing was written yet: with
  // the flag it runs to the end of the file.
  m = Standard(410, [](Mdf4Image&) { return 0; }, 0);
  std::memcpy(m.bytes.data(), "UnFinMF ", 8);
  const std::uint64_t dt = m.Dt(Records());
  m.SetLink(Get(m, 64 + 24), 2, dt);
  // The DT's length field, 8 bytes into its header, is set to 24, a header alone. Flag 4 beside
  // flag 1 makes the reader take the DT up to the file's end.
  m.Put(dt + 8, 24, 8);
  m.Put(60, 1 | 4, 2);
  SavedFile stale(m, "mdf4-unfinished-dt.mf4");
  MdfFile g = MdfFile::Open(stale.path);
  ExpectStandardValues(g);
}

}  // namespace

namespace {

// One large value-to-text table shared by many channels: its copies are bounded by the
// read's memory bound, the channels past it keep their raw values, with a diagnostic.
TEST(Mdf4Hostile, ASharedConversionTableCannotMultiplyMemory) {
  Mdf4Image m(410);
  // All 20001 text links name the same TX block, so the file stays small while each copy of the
  // table holds 20000 texts.
  std::vector<std::uint64_t> refs(20001, m.Tx("a text of some length for every entry"));
  std::vector<double> keys(20000);
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<double>(i);
  // One CC of type 7 with keys 0 to 19999, linked by all 600 channels below.
  const std::uint64_t cc = m.Cc(7, refs, keys);
  std::uint64_t next = 0;
  constexpr std::size_t kChannels = 600;
  for (std::size_t k = 0; k < kChannels; ++k) {
    Mdf4Image::Cn4 cn;
    cn.next = next;
    cn.conversion = cc;
    next = m.Cn(cn);
  }
  Mdf4Image::Cg4 cg;
  cg.cn = next;
  cg.cycles = 1;
  cg.dataBytes = 1;
  // One record of one byte, 3, which every channel reads.
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt({3})));
  SavedFile file(m, "mdf4-shared-cc.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const auto& g = f.GetGroup(0);
  ASSERT_EQ(g.channels.size(), kChannels);
  // The first channel receives the full table. The last, past the memory bound, keeps no
  // conversion and reads the raw 3.
  EXPECT_EQ(g.channels.front().conversion.texts.size(), 20000u);
  ASSERT_FALSE(g.channels.back().diagnostics.empty());
  EXPECT_NE(g.channels.back().diagnostics[0].message.find("more memory"), std::string::npos);
  EXPECT_FALSE(g.channels.back().conversion.present);
  EXPECT_EQ(f.Read(0, kChannels - 1).Values<std::uint8_t>()[0], 3);
}

}  // namespace

namespace {

TEST(Mdf4Floats, HalfPrecisionWidenedExactly) {
  SavedFile file(HalfFloats(), "mdf4-half.mf4");
  MdfFile f = MdfFile::Open(file.path);
  // Both columns must give the same widened values. signbit also tells -0.0 from 0.0, which
  // compare equal.
  const std::size_t both[] = {0, 1};
  const std::vector<Column> cols = f.Read(0, both);
  ASSERT_EQ(cols[0].Type(), SampleType::F32);
  // One record past the listed pairs holds the NaN checked at the end.
  ASSERT_EQ(cols[0].Size(), kHalfFloats.size() + 1);
  for (std::size_t i = 0; i < kHalfFloats.size(); ++i) {
    SCOPED_TRACE(i);
    for (const Column& c : cols) {
      EXPECT_EQ(c.Values<float>()[i], kHalfFloats[i].second);
      EXPECT_EQ(std::signbit(c.Values<float>()[i]), std::signbit(kHalfFloats[i].second));
    }
  }
  // A NaN keeps its payload, moved to the float's mantissa.
  for (const Column& c : cols) {
    std::uint32_t bits;
    // The bits are compared, not the value, since a NaN never compares equal to anything.
    std::memcpy(&bits, &c.Values<float>()[kHalfFloats.size()], 4);
    EXPECT_EQ(bits, 0x7FC02000u);
  }
}

}  // namespace

namespace {

// Two forms of a group timed by another group's master (4.2): data stored by columns in two
// data groups, and one unsorted data group of both. Group 1's values "v", then its master.
std::vector<std::pair<std::string, Mdf4Image>> RemoteMasterForms() {
  std::vector<std::pair<std::string, Mdf4Image>> forms;
  forms.emplace_back("columns", RemoteMaster());
  Mdf4Image m(420);
  Mdf4Image::Cg4 timed;
  timed.cn = TimeChannel(m, 0);
  // The timed group carries record ID 1 and six 8-byte times; the remote group below uses ID 2 and
  // one byte of data.
  timed.recordId = 1;
  timed.cycles = 6;
  timed.dataBytes = 8;
  const std::uint64_t timedAt = m.Cg(timed);
  // Link 6 of this CG names the timed group as its master, with flag bit 3 set, 6 cycles and 1
  // data byte.
  const std::uint64_t remote =
      m.Block("CG", {0, m.Channel("v", Mdf4Image::Cn4{}), 0, 0, 0, 0, timedAt},
              Fields().U64(2).U64(6).U16(1u << 3).U16(0).Zeros(4).U32(1).U32(0).b);
  // The timed group's next link chains the remote one, so both lie in one data group.
  m.SetLink(timedAt, 0, remote);
  // The two groups' records interleaved unevenly: values run ahead of times and behind them.
  Fields records;
  // Three values, then all six times, then three more values, so value records neither follow nor
  // precede their own times one by one.
  for (std::size_t i : {0, 1, 2}) records.U8(2).U8(10 + i);
  for (std::size_t i = 0; i < 6; ++i) records.U8(1).Real(0.5 * static_cast<double>(i));
  for (std::size_t i : {3, 4, 5}) records.U8(2).U8(10 + i);
  m.HdLink(0, m.Dg(0, timedAt, m.Dt(records.b), 1));
  forms.emplace_back("unsorted", m);
  return forms;
}

TEST(Mdf4RemoteMaster, TheOtherGroupsMasterTimesTheRecords) {
  for (const auto& [name, image] : RemoteMasterForms()) {
    SCOPED_TRACE(name);
    SavedFile file(image, "mdf4-remote-master.mf4");
    MdfFile f = MdfFile::Open(file.path);
    ASSERT_EQ(f.GetCatalog().groups.size(), 2u);
    const auto& g = f.GetGroup(1);
    EXPECT_TRUE(g.diagnostics.empty()) << g.diagnostics[0].message;
    ASSERT_EQ(g.channels.size(), 2u);
    // The other group's time is appended after "v" and marked master with remoteGroup 0, while
    // group 0's own time has -1.
    ASSERT_EQ(g.master, 1);
    EXPECT_EQ(g.channels[1].Name(), "time");
    EXPECT_TRUE(g.channels[1].IsMaster());
    EXPECT_EQ(g.channels[1].remoteGroup, 0);
    EXPECT_EQ(f.GetGroup(0).channels[0].remoteGroup, -1);
    std::vector<std::vector<std::uint8_t>> invalid;
    const std::size_t both[] = {0, 1};
    // Reading both columns also fills invalid per column, and the borrowed times must all be
    // valid.
    const std::vector<Column> whole = f.Read(1, both, {}, invalid);
    ASSERT_EQ(whole[1].Size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(whole[0].Values<std::uint8_t>()[i], 10 + i);
      EXPECT_EQ(whole[1].Values<double>()[i], 0.5 * static_cast<double>(i));
    }
    EXPECT_EQ(invalid[1], std::vector<std::uint8_t>(6, 0));
    // Chunks, and a range, take the same master records as their own.
    mesquon::ChunkCursor cursor = f.Chunks(1, {1, 0}, 4, {1, 5});
    mesquon::Chunk chunk;
    std::size_t seen = 0;
    while (cursor.Next(chunk))
      for (std::size_t i = 0; i < chunk.count; ++i, ++seen)
        EXPECT_EQ(chunk.columns[0].Values<double>()[i], 0.5 * static_cast<double>(chunk.first + i));
    EXPECT_EQ(seen, 5u);
    // With borrowed times of 0.5 × i, the range 1.0 to 2.0 is again records 2 to 4.
    const mesquon::RecordRange r = f.TimeRange(1, 1.0, 2.0);
    EXPECT_EQ(r.first, 2u);
    EXPECT_EQ(r.count, 3u);
  }
}

TEST(Mdf4RemoteMaster, RecordsBeyondTheMastersAreUntimedAndInvalid) {
  SavedFile file(RemoteMaster(4, 6), "mdf4-remote-short.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const std::vector<std::uint8_t> invalid = f.ReadInvalid(1, 1);
  // Group 1 has six records but its master group only four. Records 4 and 5 are invalid with time
  // 0.0, and one diagnostic names the first missing index, 4.
  EXPECT_EQ(invalid, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1}));
  const Column time = f.Read(1, 1);
  ASSERT_EQ(time.Size(), 6u);
  EXPECT_EQ(time.Values<double>()[3], 1.5);
  EXPECT_EQ(time.Values<double>()[5], 0.0);
  const auto& g = f.GetGroup(1);
  ASSERT_EQ(g.diagnostics.size(), 1u);
  EXPECT_NE(g.diagnostics[0].message.find("that group has no record 4"), std::string::npos) << g.diagnostics[0].message;
  // Values are still read to the end: record 5 is 10 + 5 = 15.
  EXPECT_EQ(f.Read(1, 0).Values<std::uint8_t>()[5], 15);
}

// Many groups naming one master whose texts are long: each copy is charged to the catalog's
// memory budget, so the groups past it are untimed, with a diagnostic, instead of the copies
// growing with the number of groups.
TEST(Mdf4RemoteMaster, ManyGroupsNamingOneMasterCannotMultiplyItsTexts) {
  constexpr std::size_t kGroups = 100;
  Mdf4Image m(420);
  Mdf4Image::Cn4 time;
  // Type 2, sync 1 and an 8-byte float make a time master. Its 600000-character comment makes each
  // copy of the master's texts costly.
  time.type = 2;
  time.sync = 1;
  time.dataType = 4;
  time.bits = 64;
  time.comment = m.Tx(std::string(600000, 'c'));
  Mdf4Image::Cg4 timed;
  timed.cn = m.Channel("time", time);
  timed.cycles = 1;
  timed.dataBytes = 8;
  const std::uint64_t timedAt = m.Cg(timed);
  std::uint64_t next = 0;
  // Each of the 100 data groups holds a one-byte channel group whose link 6 names timedAt. The
  // master's own group is linked from the header last and becomes group 0; the others are groups 1
  // to 100.
  for (std::size_t i = 0; i < kGroups; ++i)
    next = m.Dg(next, m.Block("CG", {0, m.Cn(Mdf4Image::Cn4{}), 0, 0, 0, 0, timedAt},
                              Fields().U64(0).U64(1).U16(1u << 3).U16(0).Zeros(4).U32(1).U32(0).b),
                m.Dt({7}));
  m.HdLink(0, m.Dg(next, timedAt, m.Dt(Fields().Real(0.5).b)));
  SavedFile file(m, "mdf4-remote-many.mf4");
  MdfFile f = MdfFile::Open(file.path);
  ASSERT_EQ(f.GetCatalog().groups.size(), kGroups + 1) << f.GetCatalog().diagnostics.back().message;
  std::size_t copies = 0, refused = 0;
  for (std::size_t g = 1; g <= kGroups; ++g) {
    const auto& group = f.GetGroup(g);
    if (group.master >= 0) ++copies;
    for (const auto& d : group.diagnostics)
      if (d.message.find("would take more memory than a file of this size may") != std::string::npos) ++refused;
  }
  EXPECT_GT(copies, 0u);
  EXPECT_GT(refused, 0u);
  // Each timed group either gets the master or a refusal, never both or neither.
  EXPECT_EQ(copies + refused, kGroups);
  // Group 1 got its master: its one record is timed 0.5.
  EXPECT_EQ(f.Read(1, 1).Values<double>()[0], 0.5);
}

TEST(Mdf4RemoteMaster, LinksThatGiveNoMasterAreNamed) {
  // Where things are in RemoteMaster(): HD link 0 the first DG, its link 0 the second, link 1
  // of each its CG, link 1 of a CG its first CN.
  struct Case {
    const char* name;
    std::function<void(Mdf4Image&, std::uint64_t timed, std::uint64_t remote)> spoil;
    const char* said;
  };
  // Link 6 of the remote group is pointed at the first data group or at itself. Alternatively a
  // byte of the timed group's first channel is cleared, so that it is no longer a master.
  const Case cases[] = {
      {"a data group", [](Mdf4Image& m, std::uint64_t, std::uint64_t remote) { m.SetLink(remote, 6, Get(m, 88)); },
       "is not a channel group"},
      {"the group itself", [](Mdf4Image& m, std::uint64_t, std::uint64_t remote) { m.SetLink(remote, 6, remote); },
       "has no master channel of its own"},
      {"a group without master",
       [](Mdf4Image& m, std::uint64_t timed, std::uint64_t) { m.Put(Get(m, timed + 32) + 88, 0, 1); },
       "has no master channel of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mdf4Image m = RemoteMaster();
    // first is HD link 0. Its link 1 gives the timed CG, and link 1 of its link 0's DG gives the
    // remote CG.
    const std::uint64_t first = Get(m, 88);
    c.spoil(m, Get(m, first + 32), Get(m, Get(m, first + 24) + 32));
    SavedFile file(m, "mdf4-remote-spoiled.mf4");
    MdfFile f = MdfFile::Open(file.path);
    const auto& g = f.GetGroup(1);
    // Without a master the group keeps only its own channel. One diagnostic names both the remote
    // master and the cause, and the values are still read.
    EXPECT_EQ(g.master, -1);
    ASSERT_EQ(g.channels.size(), 1u);
    ASSERT_EQ(g.diagnostics.size(), 1u);
    EXPECT_NE(g.diagnostics[0].message.find(c.said), std::string::npos) << g.diagnostics[0].message;
    EXPECT_NE(g.diagnostics[0].message.find("remote master"), std::string::npos);
    EXPECT_EQ(f.Read(1, 0).Values<std::uint8_t>()[5], 15);
  }
}

}  // namespace
