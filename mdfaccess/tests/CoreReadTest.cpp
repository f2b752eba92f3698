// The core API's reading: the catalog, lossless values of every data type, per-element
// diagnostics, cut files, selection and chunks, time ranges; and the host contract's mends
// that come with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <variant>

#include "ReadHelpers.h"
#include "ReadLimits.h"
#include "RecordSources.h"
#include "mesquon/Mdf.h"
#include "qxfw/CodePage.h"

using namespace mdftest;
using Cn = MdfImage::Cn;
using namespace mesquon;  // status codes
using mesquon::Column;
using mesquon::MdfFile;
using mesquon::SampleType;

namespace {

Cn Chan(std::uint16_t dataType, std::uint16_t firstBit, std::uint16_t bits, std::uint16_t type = 0) {
  Cn c;
  c.dataType = dataType;
  c.firstBit = firstBit;
  c.bits = bits;
  c.type = type;
  return c;
}

// An image saved under a name of its own, removed when the test ends.
struct SavedFile {
  std::filesystem::path path;
  SavedFile(const MdfImage& image, const std::string& name) : path(TempFile(name)) { image.Save(path); }
  ~SavedFile() { std::filesystem::remove(path); }
};

using Expected = std::variant<std::int64_t, std::uint64_t, double, std::string>;

Expected ValueAt(const Column& c, std::size_t i) {
  switch (c.Type()) {
    case SampleType::U8: return std::uint64_t{c.Values<std::uint8_t>()[i]};
    case SampleType::U16: return std::uint64_t{c.Values<std::uint16_t>()[i]};
    case SampleType::U32: return std::uint64_t{c.Values<std::uint32_t>()[i]};
    case SampleType::U64: return c.Values<std::uint64_t>()[i];
    case SampleType::I8: return std::int64_t{c.Values<std::int8_t>()[i]};
    case SampleType::I16: return std::int64_t{c.Values<std::int16_t>()[i]};
    case SampleType::I32: return std::int64_t{c.Values<std::int32_t>()[i]};
    case SampleType::I64: return c.Values<std::int64_t>()[i];
    case SampleType::F32: return double{c.Values<float>()[i]};
    case SampleType::F64: return c.Values<double>()[i];
    case SampleType::String: return std::string(c.TextAt(i));
    case SampleType::Bytes: {
      const auto b = c.BytesAt(i);
      return std::string(b.begin(), b.end());
    }
    default: return std::string("<none>");
  }
}

// The byte b of record r of group g in the interleaved sections below.
unsigned char InterleavedByte(std::size_t g, std::uint64_t r, std::size_t b) {
  return static_cast<unsigned char>(r * 31 + b * 7 + g * 101 + 1);
}

// An unsorted section of at least `bytes` bytes: records of groups 0 .. sizes.size() - 1 (record
// IDs 1, 2, ...) in an order drawn from seed, each record's ID after it too with two record
// IDs. Also where a record starts half-way through, and how many records each group had
// before it.
struct InterleavedSection {
  std::vector<unsigned char> data;
  std::vector<std::uint64_t> stored, before;
  std::size_t middle = 0;
};
InterleavedSection Interleave(const std::vector<std::uint16_t>& sizes, std::size_t bytes, std::uint32_t seed,
                              std::uint16_t recordIds) {
  InterleavedSection s;
  s.stored.assign(sizes.size(), 0);
  std::uint32_t state = seed;
  while (s.data.size() < bytes) {
    if (s.middle == 0 && s.data.size() >= bytes / 2) {
      s.middle = s.data.size();
      s.before = s.stored;
    }
    state = state * 1664525u + 1013904223u;
    const std::size_t g = (state >> 16) % sizes.size();
    s.data.push_back(static_cast<unsigned char>(g + 1));
    for (std::size_t b = 0; b < sizes[g]; ++b) s.data.push_back(InterleavedByte(g, s.stored[g], b));
    if (recordIds == 2) s.data.push_back(static_cast<unsigned char>(g + 1));
    ++s.stored[g];
  }
  return s;
}

}  // namespace

TEST(CoreRead, EveryDataTypeGivesItsExactValue) {
  struct Case {
    const char* what;
    Cn channel;
    std::vector<unsigned char> record;  // 10 bytes, zero filled
    SampleType type;
    Expected value;
  };
  const std::vector<unsigned char> all = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {"u8", Chan(0, 0, 8), {0xFE}, SampleType::U8, std::uint64_t{254}},
      {"i12 at bit 4", Chan(1, 4, 12), {0x00, 0x80}, SampleType::I16, std::int64_t{-2048}},
      {"u33", Chan(0, 0, 33), {0, 0, 0, 0, 1}, SampleType::U64, std::uint64_t{1} << 32},
      {"u64", Chan(0, 0, 64), all, SampleType::U64, ~std::uint64_t{0}},
      {"i64 min", Chan(1, 0, 64), {0, 0, 0, 0, 0, 0, 0, 0x80}, SampleType::I64, INT64_MIN},
      {"u64 at bit 3 over nine bytes", Chan(0, 3, 64), {0x08, 0, 0, 0, 0, 0, 0, 0, 0x04}, SampleType::U64,
       (std::uint64_t{1} << 63) | 1},
      {"i40 at bit 5, negative", Chan(1, 5, 40), {0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, SampleType::I64, std::int64_t{-1}},
      {"u64 big-endian (9)", Chan(9, 0, 64), {1, 2, 3, 4, 5, 6, 7, 8}, SampleType::U64, std::uint64_t{0x0102030405060708}},
      {"i16 big-endian (10)", Chan(10, 0, 16), {0xFF, 0xFE}, SampleType::I16, std::int64_t{-2}},
      {"i48 little-endian (14)", Chan(14, 0, 48), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, SampleType::I64, std::int64_t{-2}},
      {"u64 little-endian (13)", Chan(13, 0, 64), {8, 7, 6, 5, 4, 3, 2, 1}, SampleType::U64, std::uint64_t{0x0102030405060708}},
      {"f32", Chan(2, 0, 32), {0x00, 0x00, 0xC0, 0x3F}, SampleType::F32, 1.5},
      {"f64", Chan(3, 0, 64), {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, SampleType::F64, -2.5},
      {"f32 big-endian (11)", Chan(11, 0, 32), {0x3F, 0xC0, 0x00, 0x00}, SampleType::F32, 1.5},
      {"f64 big-endian (12)", Chan(12, 0, 64), {0xC0, 0x04, 0, 0, 0, 0, 0, 0}, SampleType::F64, -2.5},
      {"f64 little-endian (16)", Chan(16, 0, 64), {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, SampleType::F64, -2.5},
      {"string cut at zero", Chan(7, 8, 48), {'x', 'a', 'b', 0, 'c', 'd', 'e'}, SampleType::String, std::string("ab")},
      {"byte array, zeros kept", Chan(8, 8, 32), {'x', 0x00, 0xAB, 0x00, 0xFF}, SampleType::Bytes,
       std::string("\x00\xAB\x00\xFF", 4)},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> rec(10, 0);
    std::copy(c.record.begin(), c.record.end(), rec.begin());
    SavedFile f(SortedFile({c.channel}, 10, 1, rec), "core-types.mdf");
    MdfFile file = MdfFile::Open(f.path);
    const mesquon::Channel& ch = file.GetGroup(0).channels[0];
    EXPECT_TRUE(ch.diagnostics.empty()) << c.what;
    ASSERT_EQ(ch.sampleType, c.type) << c.what;
    const Column col = file.Read(0, 0);
    ASSERT_EQ(col.Size(), 1u) << c.what;
    EXPECT_EQ(ValueAt(col, 0), c.value) << c.what;
  }
}

TEST(CoreRead, FilesTheHostContractRefusesAreReadInFull) {
  // A 64-bit integer channel and a polynomial conversion: refused whole by the host contract,
  // read in full by the core.
  Cn wide = Chan(0, 0, 64);
  Cn poly = Chan(0, 64, 8);
  poly.conversion = 6000;
  MdfImage image = SortedFile({wide, poly}, 9, 2, {1, 0, 0, 0, 0, 0, 0, 0x80, 7, 2, 0, 0, 0, 0, 0, 0, 0, 9});
  image.Cc(6000, 6, 6, 46 + 48, "rpm");
  for (int i = 0; i < 6; ++i) image.Real(6046 + 8 * i, i + 0.5);
  {
    auto r = ReadImage(image);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error.code, kStatusCnIntegerTooWide);
  }
  SavedFile f(image, "core-refused.mdf");
  MdfFile file = MdfFile::Open(f.path);
  const mesquon::Group& g = file.GetGroup(0);
  EXPECT_TRUE(file.GetCatalog().Clean());
  const Column a = file.Read(0, 0);
  ASSERT_EQ(a.Size(), 2u);
  EXPECT_EQ(a.Values<std::uint64_t>()[0], 0x8000000000000001u);
  EXPECT_EQ(a.Values<std::uint64_t>()[1], 2u);
  EXPECT_EQ(g.channels[1].conversion.Type(), mesquon::ConversionType::Polynomial);
  EXPECT_EQ(g.channels[1].conversion.unit, "rpm");
  EXPECT_EQ(g.channels[1].conversion.parameters, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
  EXPECT_EQ(file.Read(0, 1).Values<std::uint8_t>()[1], 9);
}

TEST(CoreRead, DiagnosticsBelongToTheirElement) {
  Cn vax = Chan(5, 0, 32);
  Cn badName = Chan(0, 32, 8);
  badName.longName = 7000;  // a CN block, not a TX block
  Cn good = Chan(0, 40, 8);
  Cn badFormula = Chan(0, 40, 8);
  badFormula.conversion = 8000;
  Cn date = Chan(0, 40, 8);
  date.conversion = 9000;
  MdfImage image = SortedFile({vax, badName, good, badFormula, date}, 6, 1, {0, 0, 0, 0, 0x11, 0x22});
  image.Text(7000, "CN");
  image.Cc(8000, 10, 0, 46 + 256);
  image.Text(8046, "X + )");
  image.Cc(9000, 132, 0, 46);
  SavedFile f(image, "core-diagnostics.mdf");
  MdfFile file = MdfFile::Open(f.path);
  const mesquon::Group& g = file.GetGroup(0);
  ASSERT_EQ(g.channels.size(), 5u);
  ASSERT_EQ(g.channels[0].diagnostics.size(), 1u);
  EXPECT_EQ(g.channels[0].diagnostics[0].code, kStatusCnDataTypeUnsupported);
  EXPECT_EQ(g.channels[0].diagnostics[0].place, "CN 0, CG 0, DG 0");
  EXPECT_NE(g.channels[0].diagnostics[0].message.find("VAX"), std::string::npos);
  ASSERT_EQ(g.channels[1].diagnostics.size(), 1u);
  EXPECT_EQ(g.channels[1].diagnostics[0].code, kStatusCnLongNameNotTx);
  EXPECT_TRUE(g.channels[2].diagnostics.empty());
  // A formula that does not compile says where; its raw values are still there. A date
  // conversion keeps the raw values without a word.
  ASSERT_EQ(g.channels[3].diagnostics.size(), 1u);
  EXPECT_EQ(g.channels[3].diagnostics[0].code, kStatusCcUnsupported);
  EXPECT_NE(g.channels[3].diagnostics[0].message.find("')'"), std::string::npos) << g.channels[3].diagnostics[0].message;
  EXPECT_EQ(file.Read(0, 3).Values<std::uint8_t>()[0], 0x22);
  EXPECT_TRUE(g.channels[4].diagnostics.empty());
  EXPECT_FALSE(file.GetCatalog().Clean());
  // The channel with a broken name still gives its values; the VAX channel says why it cannot.
  EXPECT_EQ(file.Read(0, 1).Values<std::uint8_t>()[0], 0x11);
  EXPECT_EQ(file.Read(0, 2).Values<std::uint8_t>()[0], 0x22);
  try {
    (void)file.Read(0, 0);
    ADD_FAILURE() << "a VAX channel was read";
  } catch (const mesquon::Error& e) {
    EXPECT_EQ(e.code(), kStatusCnDataTypeUnsupported);
    EXPECT_EQ(e.place(), "CN 0, CG 0, DG 0");
    EXPECT_NE(std::string(e.what()).find(f.path.filename().string()), std::string::npos);
  }
}

TEST(CoreRead, FileErrorsAndRequestsOutsideTheCatalogThrow) {
  EXPECT_THROW(MdfFile::Open(TempFile("core-missing.mdf")), mesquon::Error);
  MdfImage notMdf;
  notMdf.Text(0, "XYZ").Ensure(300);
  SavedFile bad(notMdf, "core-notmdf.mdf");
  try {
    MdfFile::Open(bad.path);
    ADD_FAILURE();
  } catch (const mesquon::Error& e) {
    EXPECT_EQ(e.code(), kStatusNotMdf);
  }
  SavedFile f(SortedFile({Chan(0, 0, 8)}, 1, 3, {1, 2, 3}), "core-bounds.mdf");
  MdfFile file = MdfFile::Open(f.path);
  EXPECT_THROW((void)file.Read(1, 0), mesquon::Error);
  EXPECT_THROW((void)file.Read(0, 1), mesquon::Error);
  // A range past the end gives what there is.
  EXPECT_EQ(file.Read(0, 0, {2, 10}).Size(), 1u);
  EXPECT_EQ(file.Read(0, 0, {5, 10}).Size(), 0u);
}

TEST(CoreRead, CutFileYieldsEveryCompleteRecordAndSaysSo) {
  // 4-byte records; 10 declared, 6 whole ones and 2 bytes of the seventh in the file.
  std::vector<unsigned char> data;
  for (std::uint32_t i = 0; i < 7; ++i)
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<unsigned char>(i * 10 + static_cast<std::uint32_t>(b)));
  data.resize(26);
  const MdfImage image = SortedFile({Chan(0, 0, 32, 1), Chan(0, 0, 8)}, 4, 10, data);
  SavedFile f(image, "core-cut.mdf");
  MdfFile file = MdfFile::Open(f.path);
  const mesquon::Group& g = file.GetGroup(0);
  EXPECT_EQ(g.availableRecords, 6u);
  ASSERT_EQ(g.diagnostics.size(), 1u);
  EXPECT_EQ(g.diagnostics[0].code, kStatusUnknownRecordId);
  EXPECT_EQ(g.diagnostics[0].place, "DG 0");
  const Column c = file.Read(0, 1);
  ASSERT_EQ(c.Size(), 6u);
  EXPECT_EQ(c.Values<std::uint8_t>()[5], 50);

  // The host contract fails with 1541 but hands over the records that are there: the partial
  // seventh one completed from the sixth, as a cut last record is.
  auto r = ReadImage(image);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error.code, kStatusUnknownRecordId);
  EXPECT_EQ(r->Message(), "DG 0");
  const MDFSampleArray& s = r->data.signals[0].samples;
  ASSERT_EQ(s.sampleCount, 7);
  EXPECT_EQ(SampleAt<std::uint8_t>(s, 5), 50);
  EXPECT_EQ(SampleAt<std::uint8_t>(s, 6), 60);
  EXPECT_EQ(SampleAt<std::uint32_t>(r->data.timeVectors[0].samples, 6), 0x35343D3Cu);
}

TEST(CoreRead, HostReportsAnEarlierPassFailureBeforeACutGroup) {
  // Data group 0 is cut short; data group 1 has a conversion the contract refuses. The mapping
  // pass meets the conversion before the records are read: 2307 at the channel, not 1541.
  MdfImage m;
  m.Id().Hd(300, 2).Dg(300, 400, 340, 9000, 1).Cg(340, 0, 1000, 1, 4, 100);
  m.Dg(400, 0, 440, 9000, 1).Cg(440, 0, 1300, 1, 1, 1);
  Cn a = Chan(0, 0, 8);
  Cn b = Chan(0, 0, 8);
  b.conversion = 2000;
  m.Channel(1000, a).Channel(1300, b).Cc(2000, 7, 7, 46 + 56);
  m.Ensure(9004);
  auto r = ReadImage(m);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error.code, kStatusCcUnsupported);
  EXPECT_EQ(r->Message(), "CN 0, CG 0, DG 1");
}

TEST(CoreRead, HostSignalsPointAtTheirOwnGroupsTimeVector) {
  // Group 0 has no time channel, group 1 two: signals of group 1 use its first.
  MdfImage m;
  m.Id().Hd(300, 2).Dg(300, 400, 340, 9000, 1).Cg(340, 0, 1000, 1, 1, 1);
  m.Dg(400, 0, 440, 9001, 1).Cg(440, 0, 1300, 3, 3, 1);
  m.Channel(1000, Chan(0, 0, 8));
  Cn t1 = Chan(0, 0, 8, 1), t2 = Chan(0, 8, 8, 1), s = Chan(0, 16, 8);
  t1.next = 1600;
  t2.next = 1900;
  m.Channel(1300, t1).Channel(1600, t2).Channel(1900, s);
  m.Ensure(9000);
  m.bytes.insert(m.bytes.end(), {5, 6, 7, 8});
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok) << r->error.code;
  ASSERT_EQ(r->data.signalCount, 2);
  ASSERT_EQ(r->data.timeVectorCount, 2);
  EXPECT_EQ(r->data.signals[0].timeVectorIndex, -1);
  EXPECT_EQ(r->data.signals[1].timeVectorIndex, 0);
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.timeVectors[0].samples, 0), 6);
}

namespace {

// A sorted group of three channels and an unsorted data group of two channel groups, with
// values that name their record.
MdfImage ShapesFile(std::uint32_t records) {
  MdfImage m;
  m.Id().Hd(300, 2).Dg(300, 400, 340, 20000, 1).Cg(340, 0, 1000, 3, 7, records);
  Cn time = Chan(3, 0, 64, 1), word = Chan(1, 0, 12), byte = Chan(0, 52, 4);
  time.next = 1300;
  word.firstBit = 0;
  word.next = 1600;
  // record: [0..7] time as f64; bits 52..55 overlap the time's bits: use a 7-byte record view.
  m.Channel(1000, Chan(0, 0, 32, 1));
  Cn w = Chan(1, 32, 12), b = Chan(0, 44, 4);
  Cn t = Chan(0, 0, 32, 1);
  t.next = 1300;
  w.next = 1600;
  m.Channel(1000, t).Channel(1300, w).Channel(1600, b);
  // Unsorted: IDs 1 (3-byte records: u16 time, u8) and 2 (2-byte records: i16).
  m.Dg(400, 0, 440, 0, 2, 1).Cg(440, 470, 1900, 2, 3, records, 1).Cg(470, 0, 2500, 1, 2, records / 2, 2);
  Cn ut = Chan(0, 0, 16, 1), uv = Chan(0, 16, 8), vv = Chan(1, 0, 16);
  ut.next = 2200;
  m.Channel(1900, ut).Channel(2200, uv).Channel(2500, vv);
  m.Ensure(20000);
  for (std::uint32_t i = 0; i < records; ++i) {
    const std::uint32_t v = i * 2654435761u;
    const std::uint32_t packed = (v & 0xFFF) | (((i + 3) & 0xF) << 12);
    m.bytes.insert(m.bytes.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                   static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 24),
                                   static_cast<unsigned char>(packed), static_cast<unsigned char>(packed >> 8), 0xEE});
  }
  m.U32(400 + 16, static_cast<std::uint32_t>(m.bytes.size()));
  for (std::uint32_t i = 0; i < records; ++i) {
    m.bytes.insert(m.bytes.end(), {1, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                   static_cast<unsigned char>(i * 7)});
    if (i % 2 == 0 && i / 2 < records / 2)
      m.bytes.insert(m.bytes.end(), {2, static_cast<unsigned char>(-static_cast<int>(i)), static_cast<unsigned char>(-static_cast<int>(i) >> 8)});
  }
  return m;
}

// The bytes ShapesFile stores for record r of group g, record IDs left out.
std::vector<unsigned char> ShapesRecord(std::size_t g, std::uint64_t r) {
  const auto i = static_cast<std::uint32_t>(g == 2 ? 2 * r : r);
  if (g == 0) {
    const std::uint32_t packed = ((i * 2654435761u) & 0xFFF) | (((i + 3) & 0xF) << 12);
    return {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i >> 16),
            static_cast<unsigned char>(i >> 24), static_cast<unsigned char>(packed), static_cast<unsigned char>(packed >> 8), 0xEE};
  }
  if (g == 1) return {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i * 7)};
  return {static_cast<unsigned char>(-static_cast<int>(i)), static_cast<unsigned char>(-static_cast<int>(i) >> 8)};
}

}  // namespace

TEST(CoreRead, SelectionAndChunksAgreeWithTheWholeRead) {
  const std::uint32_t n = 5000;
  SavedFile f(ShapesFile(n), "core-shapes.mdf");
  MdfFile file = MdfFile::Open(f.path);
  ASSERT_EQ(file.GetCatalog().groups.size(), 3u);
  for (std::size_t g = 0; g < 3; ++g) {
    const mesquon::Group& group = file.GetGroup(g);
    std::vector<std::size_t> all(group.channels.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
    const std::vector<Column> whole = file.Read(g, all);
    ASSERT_EQ(whole[0].Size(), group.recordCount) << g;
    for (std::size_t chunkRecords : {std::size_t{1}, std::size_t{7}, std::size_t{999}, std::size_t{100000}}) {
      for (const mesquon::RecordRange range : {mesquon::RecordRange{}, mesquon::RecordRange{13, 1700}}) {
        // Channels in reverse order: the selection's order is the columns' order.
        std::vector<std::size_t> chosen(all.rbegin(), all.rend());
        mesquon::ChunkCursor cursor = file.Chunks(g, chosen, chunkRecords, range);
        mesquon::Chunk chunk;
        std::uint64_t expectFirst = range.first, delivered = 0;
        while (cursor.Next(chunk)) {
          ASSERT_EQ(chunk.first, expectFirst);
          ASSERT_LE(chunk.count, chunkRecords);
          for (std::size_t i = 0; i < chosen.size(); ++i)
            for (std::size_t r = 0; r < chunk.count; ++r)
              ASSERT_EQ(ValueAt(chunk.columns[i], r), ValueAt(whole[chosen[i]], chunk.first + r))
                  << "group " << g << ", channel " << chosen[i] << ", record " << chunk.first + r;
          expectFirst += chunk.count;
          delivered += chunk.count;
        }
        EXPECT_EQ(delivered, std::min<std::uint64_t>(range.count, group.recordCount - range.first)) << g << " " << chunkRecords;

        // The same records undecoded: the bytes as the file stores them, record IDs left out.
        mesquon::RecordCursor records = file.Records(g, chunkRecords, range);
        mesquon::RecordBlock block;
        std::uint64_t next = range.first;
        while (records.Next(block)) {
          ASSERT_EQ(block.group, g);
          ASSERT_EQ(block.first, next);
          ASSERT_GT(block.count, 0u);
          ASSERT_LE(block.count, chunkRecords);
          ASSERT_EQ(block.bytes.size(), block.count * group.recordSize);
          for (std::size_t r = 0; r < block.count; ++r) {
            const std::vector<unsigned char> want = ShapesRecord(g, block.first + r);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), block.bytes.begin() + static_cast<std::ptrdiff_t>(r * group.recordSize)))
                << "group " << g << ", record " << block.first + r;
          }
          next += block.count;
        }
        EXPECT_EQ(next - range.first, delivered) << g << " " << chunkRecords;
      }
    }
  }
  EXPECT_THROW(file.Records(3, 10), mesquon::Error);
  // Values as written: the sorted group's packed fields, the unsorted groups' records.
  const std::size_t w[] = {1, 2};
  const auto sorted = file.Read(0, w);
  EXPECT_EQ(sorted[0].Values<std::int16_t>()[4999], static_cast<std::int16_t>(((4999u * 2654435761u) & 0xFFF) << 4) >> 4);
  EXPECT_EQ(sorted[1].Values<std::uint8_t>()[4999], (4999 + 3) & 0xF);
  EXPECT_EQ(file.Read(1, 1).Values<std::uint8_t>()[4999], static_cast<std::uint8_t>(4999 * 7));
  EXPECT_EQ(file.Read(2, 0).Values<std::int16_t>()[2499], -4998);
  EXPECT_EQ(file.RecordsOf(2), n / 2);
}

TEST(CoreRead, UnsortedRecordsAreGatheredWholeWhereverTheReadsCutThem) {
  // Three groups of 1-, 17- and 45-byte records (two record IDs), interleaved at random over
  // more than a megabyte, so that the reads cut records at every place. Group 1 has records
  // beyond those it declares, which are skipped; the file ends 20 bytes into group 2's last
  // record, which keeps zeros for the rest, and group 2 declares more than there are.
  const std::vector<std::uint16_t> sizes = {1, 17, 45};
  const auto byteOf = InterleavedByte;
  InterleavedSection section = Interleave(sizes, 1300u << 10, 12345, 2);
  std::vector<unsigned char>& data = section.data;
  const std::vector<std::uint64_t>& stored = section.stored;
  const std::vector<std::uint64_t>& before = section.before;
  const std::size_t middle = section.middle;
  data.push_back(3);
  for (std::size_t b = 0; b < 20; ++b) data.push_back(byteOf(2, stored[2], b));
  const std::uint64_t declared[3] = {stored[0], stored[1] - 500, stored[2] + 6};
  const std::uint64_t expected[3] = {declared[0], declared[1], stored[2] + 1};

  MdfImage m;
  m.Id().Hd(300, 1).Dg(300, 0, 340, 20000, 3, 2);
  m.Cg(340, 370, 1000, 1, sizes[0], static_cast<std::uint32_t>(declared[0]), 1)
      .Cg(370, 400, 1300, 1, sizes[1], static_cast<std::uint32_t>(declared[1]), 2)
      .Cg(400, 0, 1600, 2, sizes[2], static_cast<std::uint32_t>(declared[2]), 3);
  // Group 2 also has a text of bytes 1 to 20.
  Cn text = Chan(7, 8, 160);
  Cn first2 = Chan(0, 0, 8);
  first2.next = 1900;
  m.Channel(1000, Chan(0, 0, 8)).Channel(1300, Chan(0, 0, 8)).Channel(1600, first2).Channel(1900, text);
  m.Ensure(20000);
  m.bytes.insert(m.bytes.end(), data.begin(), data.end());
  SavedFile f(m, "core-gathered.mdf");
  MdfFile file = MdfFile::Open(f.path);

  for (std::size_t g = 0; g < 3; ++g)
    for (std::size_t chunkRecords : {std::size_t{999}, std::size_t{1} << 20}) {
      mesquon::RecordCursor records = file.Records(g, chunkRecords);
      mesquon::RecordBlock block;
      std::uint64_t next = 0;
      while (records.Next(block)) {
        ASSERT_EQ(block.first, next);
        for (std::size_t r = 0; r < block.count; ++r)
          for (std::size_t b = 0; b < sizes[g]; ++b) {
            const bool cut = g == 2 && next + r == stored[2] && b >= 20;
            ASSERT_EQ(block.bytes[r * sizes[g] + b], cut ? 0 : byteOf(g, next + r, b))
                << "group " << g << ", record " << next + r << ", byte " << b;
          }
        next += block.count;
      }
      EXPECT_EQ(next, expected[g]) << g;
    }
  // Counting the records finds group 2 short, and says so.
  EXPECT_EQ(file.RecordsOf(2), expected[2]);
  EXPECT_FALSE(file.GetGroup(2).diagnostics.empty());

  // All three read whole at once (shared between threads), and the first records alone.
  std::vector<mesquon::Selection> all(3);
  for (std::size_t g = 0; g < 3; ++g) all[g] = {g, {0}};
  const std::vector<std::vector<Column>> whole = file.Read(std::move(all));
  for (std::size_t g = 0; g < 3; ++g) {
    ASSERT_EQ(whole[g][0].Size(), expected[g]) << g;
    const auto values = whole[g][0].Values<std::uint8_t>();
    for (std::size_t r = 0; r < values.size(); ++r) ASSERT_EQ(values[r], byteOf(g, r, 0)) << g << " " << r;
  }
  const Column firstFive = file.Read(1, 0, {0, 5});
  ASSERT_EQ(firstFive.Size(), 5u);
  for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(firstFive.Values<std::uint8_t>()[r], byteOf(1, r, 0));

  // Two of the groups in one pass, the other's records passed over.
  std::vector<mesquon::Selection> two(2);
  two[0].group = 2;
  two[0].channels = {0};
  two[1].group = 0;
  two[1].channels = {0};
  mesquon::ChunkCursor cursor = file.Chunks(std::move(two), 4096);
  mesquon::Chunk chunk;
  std::uint64_t next[3] = {0, 0, 0};
  while (cursor.Next(chunk)) {
    ASSERT_EQ(chunk.first, next[chunk.group]);
    const auto values = chunk.columns[0].Values<std::uint8_t>();
    for (std::size_t r = 0; r < chunk.count; ++r)
      ASSERT_EQ(values[r], byteOf(chunk.group, next[chunk.group] + r, 0)) << chunk.group << " " << next[chunk.group] + r;
    next[chunk.group] += chunk.count;
  }
  EXPECT_EQ(next[0], expected[0]);
  EXPECT_EQ(next[1], 0u);
  EXPECT_EQ(next[2], expected[2]);

  // The host read takes the same records (its section is large enough to be shared out
  // between threads); the samples of the records group 2 lacks are zero, or null texts.
  auto r = ReadImage(m);
  EXPECT_EQ(r->error.code, kStatusUnknownRecordId);
  for (std::size_t g = 0; g < 3; ++g) {
    const MDFSampleArray& s = r->data.signals[static_cast<int>(g)].samples;
    ASSERT_EQ(static_cast<std::uint64_t>(s.sampleCount), declared[g]) << g;
    for (int k = 0; k < s.sampleCount; ++k) {
      const auto record = static_cast<std::uint64_t>(k);
      ASSERT_EQ(SampleAt<std::uint8_t>(s, k), record < expected[g] ? byteOf(g, record, 0) : 0) << g << " " << k;
    }
  }
  // An unknown record ID half-way ends the pass there, on both threads alike.
  {
    MdfImage unknown = m;
    unknown.bytes[20000 + middle] = 9;
    auto u = ReadImage(unknown);
    EXPECT_EQ(u->error.code, kStatusUnknownRecordId);
    for (std::size_t g = 0; g < 3; ++g) {
      const MDFSampleArray& s = u->data.signals[static_cast<int>(g)].samples;
      const std::uint64_t found = std::min(before[g], declared[g]);
      for (int k = 0; k < s.sampleCount; ++k) {
        const auto record = static_cast<std::uint64_t>(k);
        ASSERT_EQ(SampleAt<std::uint8_t>(s, k), record < found ? byteOf(g, record, 0) : 0) << g << " " << k;
      }
    }
  }
  const MDFSampleArray& texts = r->data.signals[3].samples;
  ASSERT_EQ(static_cast<std::uint64_t>(texts.sampleCount), declared[2]);
  for (int k = 0; k < texts.sampleCount; ++k) {
    std::string want;
    const auto record = static_cast<std::uint64_t>(k);
    if (record >= expected[2]) {
      ASSERT_EQ(TextSampleAt(texts, k), "<null>") << k;
      continue;
    }
    for (std::size_t b = 1; b <= 20; ++b) {
      const unsigned char c = record == stored[2] && b >= 20 ? 0 : byteOf(2, record, b);
      if (c == 0) break;
      want.push_back(static_cast<char>(c));
    }
    ASSERT_EQ(TextSampleAt(texts, k), qxfw::ToUtf8(qxfw::AnsiToWide(want))) << k;
  }
}

TEST(CoreRead, UnsortedChunksLargeEnoughToShareStopWhereEachFills) {
  // Two groups of 1000- and 700-byte records interleaved at random over 6 MB: chunks of 1,600
  // records are large enough for the section's pass to be shared between threads, and the pass
  // stops where a chunk fills, several times a group. Group 0 has 100 records beyond those it
  // declares, which are skipped.
  const std::vector<std::uint16_t> sizes = {1000, 700};
  const auto byteOf = InterleavedByte;
  const InterleavedSection section = Interleave(sizes, 6u << 20, 777, 1);
  const std::vector<unsigned char>& data = section.data;
  const std::vector<std::uint64_t>& stored = section.stored;
  const std::vector<std::uint64_t>& before = section.before;
  const std::size_t middle = section.middle;
  const std::uint64_t declared[2] = {stored[0] - 100, stored[1]};

  MdfImage m;
  m.Id().Hd(300, 1).Dg(300, 0, 340, 20000, 2, 1);
  m.Cg(340, 370, 1000, 3, sizes[0], static_cast<std::uint32_t>(declared[0]), 1)
      .Cg(370, 0, 1900, 2, sizes[1], static_cast<std::uint32_t>(declared[1]), 2);
  // Group 0: bytes 0 and 999, and a 32-bit integer at byte 500; group 1: a 16-bit integer at
  // byte 3 and byte 699.
  Cn a = Chan(0, 0, 8), b = Chan(0, 500 * 8, 32), c = Chan(0, 999 * 8, 8);
  a.next = 1300;
  b.next = 1600;
  Cn d = Chan(0, 3 * 8, 16), e = Chan(0, 699 * 8, 8);
  d.next = 2200;
  m.Channel(1000, a).Channel(1300, b).Channel(1600, c).Channel(1900, d).Channel(2200, e);
  m.Ensure(20000);
  m.bytes.insert(m.bytes.end(), data.begin(), data.end());
  const std::vector<std::vector<std::size_t>> fields = {{0, 500, 999}, {3, 699}};
  const std::vector<std::vector<std::size_t>> widths = {{1, 4, 1}, {2, 1}};
  auto expect = [&](std::size_t g, std::size_t i, std::uint64_t r) {
    std::uint64_t v = 0;
    for (std::size_t k = widths[g][i]; k-- > 0;) v = v << 8 | byteOf(g, r, fields[g][i] + k);
    return v;
  };
  // Streams both groups; the records each delivered, every value checked.
  auto stream = [&](const MdfImage& image, const char* name, std::uint64_t (&delivered)[2], std::size_t& chunks) {
    SavedFile f(image, name);
    MdfFile file = MdfFile::Open(f.path);
    std::vector<mesquon::Selection> both(2);
    both[0] = {0, {0, 1, 2}};
    both[1] = {1, {0, 1}};
    mesquon::ChunkCursor cursor = file.Chunks(std::move(both), 1600);
    mesquon::Chunk chunk;
    while (cursor.Next(chunk)) {
      ++chunks;
      const std::size_t g = chunk.group;
      ASSERT_EQ(chunk.first, delivered[g]) << name;
      ASSERT_GT(chunk.count, 0u);
      ASSERT_LE(chunk.count, 1600u);
      for (std::size_t i = 0; i < chunk.columns.size(); ++i)
        for (std::size_t r = 0; r < chunk.count; ++r)
          ASSERT_EQ(std::get<std::uint64_t>(ValueAt(chunk.columns[i], r)), expect(g, i, chunk.first + r))
              << name << ": group " << g << ", channel " << i << ", record " << chunk.first + r;
      delivered[g] += chunk.count;
    }
  };
  std::uint64_t whole[2] = {0, 0};
  std::size_t chunks = 0;
  stream(m, "core-shared-chunks.mdf", whole, chunks);
  EXPECT_GE(chunks, 6u);
  EXPECT_EQ(whole[0], declared[0]);
  EXPECT_EQ(whole[1], declared[1]);

  // An unknown record ID half-way ends the pass there, on both threads alike.
  MdfImage unknown = m;
  unknown.bytes[20000 + middle] = 9;
  std::uint64_t cut[2] = {0, 0};
  stream(unknown, "core-shared-chunks-cut.mdf", cut, chunks);
  EXPECT_EQ(cut[0], before[0]);
  EXPECT_EQ(cut[1], before[1]);
}

TEST(CoreRead, SharesOfRecordsTakeEveryRecordOnceInOrder) {
  // What callers that share out reading of their own split a group by.
  for (const std::uint64_t records : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{1000003}})
    for (unsigned n = 1; n <= 5; ++n) {
      std::uint64_t next = 0;
      for (unsigned k = 0; k < n; ++k) {
        const RecordRange share = mesquon::ShareOfRecords(records, n, k);
        ASSERT_EQ(share.first, next) << records << " in " << n << ", share " << k;
        EXPECT_LE(share.count, records / n + (k + 1 == n ? n - 1 : 0)) << records << " in " << n << ", share " << k;
        next += share.count;
      }
      EXPECT_EQ(next, records) << records << " in " << n;
      EXPECT_THROW(mesquon::ShareOfRecords(records, n, n), std::out_of_range);
    }
  EXPECT_EQ(mesquon::DecodeThreadsFor(64 << 10), 1u);
  const unsigned large = mesquon::DecodeThreadsFor(std::uint64_t{1} << 30);
  EXPECT_GE(large, 1u);
  EXPECT_LE(large, std::max(1u, std::thread::hardware_concurrency()));
}

TEST(CoreRead, LargeSortedRecordsAreWholeInEveryPath) {
  // Megabytes of 8-byte records, the last cut short: enough that whole reads and large chunks
  // are decoded in ranges on several threads where the machine has the cores. Every complete
  // record must come back in its place, whatever the chunk or the range.
  constexpr std::uint32_t n = 600000;
  auto value = [](std::uint64_t i) { return i | (i * 7u & 0xFFFF) << 32 | (i & 0xFFF) << 48 | (i % 16) << 60; };
  std::vector<unsigned char> data(std::size_t{n} * 8);
  for (std::uint32_t i = 0; i < n; ++i)
    for (unsigned b = 0; b < 8; ++b) data[std::size_t{i} * 8 + b] = static_cast<unsigned char>(value(i) >> (8 * b));
  data.resize(data.size() - 3);
  SavedFile f(SortedFile({Chan(0, 0, 32, 1), Chan(0, 32, 16), Chan(0, 48, 12), Chan(1, 60, 4)}, 8, n, data), "core-large.mdf");
  MdfFile file = MdfFile::Open(f.path);
  ASSERT_EQ(file.RecordsOf(0), n - 1);
  const std::size_t all[] = {0, 1, 2, 3};
  // Each value of the first `count` records of columns (all four channels) from record `first` on.
  auto expectRecords = [&](const std::vector<Column>& columns, std::uint64_t first, std::uint64_t count) {
    ASSERT_EQ(columns.size(), 4u);
    for (const Column& c : columns) ASSERT_GE(c.Size(), count);
    for (std::uint64_t r = 0; r < count; ++r) {
      const std::uint64_t i = first + r, v = value(i);
      ASSERT_EQ(columns[0].Values<std::uint32_t>()[r], static_cast<std::uint32_t>(v)) << i;
      ASSERT_EQ(columns[1].Values<std::uint16_t>()[r], static_cast<std::uint16_t>(v >> 32)) << i;
      ASSERT_EQ(columns[2].Values<std::uint16_t>()[r], (v >> 48) & 0xFFF) << i;
      ASSERT_EQ(columns[3].Values<std::int8_t>()[r], static_cast<std::int8_t>(i % 16 < 8 ? i % 16 : i % 16 - 16)) << i;
    }
  };
  for (const mesquon::RecordRange range : {mesquon::RecordRange{}, mesquon::RecordRange{1000, 580000}}) {
    const std::vector<Column> whole = file.Read(0, all, range);
    const std::uint64_t count = std::min<std::uint64_t>(range.count, n - 1 - range.first);
    ASSERT_EQ(whole[0].Size(), count);
    expectRecords(whole, range.first, count);
  }
  for (std::size_t chunkRecords : {std::size_t{300000}, std::size_t{550000}}) {
    mesquon::ChunkCursor cursor = file.Chunks(0, {0, 1, 2, 3}, chunkRecords);
    mesquon::Chunk chunk;
    std::uint64_t next = 0;
    while (cursor.Next(chunk)) {
      ASSERT_EQ(chunk.first, next);
      ASSERT_GT(chunk.count, 0u);
      expectRecords(chunk.columns, chunk.first, chunk.count);
      next += chunk.count;
    }
    EXPECT_EQ(next, n - 1) << chunkRecords;
  }
}

// Several groups in one stream: the unsorted data group's two groups come from one pass, each
// group's chunks in order and equal to its whole read; the sorted group's come together.
TEST(CoreRead, SeveralGroupsStreamTogether) {
  const std::uint32_t n = 5000;
  SavedFile f(ShapesFile(n), "core-streams.mdf");
  MdfFile file = MdfFile::Open(f.path);
  std::vector<mesquon::Selection> chosen;
  std::vector<std::vector<Column>> whole;
  for (std::size_t g : {2, 0, 1}) {  // the unsorted data group first, its second group first
    mesquon::Selection s{g, {}};
    for (std::size_t k = 0; k < file.GetGroup(g).channels.size(); ++k) s.channels.push_back(k);
    chosen.push_back(s);
  }
  for (std::size_t g = 0; g < 3; ++g) {
    std::vector<std::size_t> all(file.GetGroup(g).channels.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
    whole.push_back(file.Read(g, all));
  }
  for (std::size_t chunkRecords : {std::size_t{1}, std::size_t{333}, std::size_t{100000}}) {
    mesquon::ChunkCursor cursor = file.Chunks(chosen, chunkRecords);
    mesquon::Chunk chunk;
    std::uint64_t next[3] = {};
    std::vector<std::size_t> order;
    while (cursor.Next(chunk)) {
      ASSERT_LT(chunk.group, 3u);
      ASSERT_EQ(chunk.first, next[chunk.group]);
      ASSERT_GT(chunk.count, 0u);
      ASSERT_LE(chunk.count, chunkRecords);
      if (order.empty() || order.back() != chunk.group) order.push_back(chunk.group);
      for (std::size_t i = 0; i < chunk.columns.size(); ++i)
        for (std::size_t r = 0; r < chunk.count; ++r)
          ASSERT_EQ(ValueAt(chunk.columns[i], r), ValueAt(whole[chunk.group][i], chunk.first + r))
              << "group " << chunk.group << ", channel " << i << ", record " << chunk.first + r;
      next[chunk.group] += chunk.count;
    }
    for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(next[g], whole[g][0].Size()) << g << " " << chunkRecords;
    // The sorted group comes between or after the unsorted ones, never interleaved with them.
    EXPECT_EQ(std::count(order.begin(), order.end(), 0u), 1) << chunkRecords;
  }
  // All of them read at once: the columns of each selection, in its order, as read alone.
  const std::vector<std::vector<Column>> together = file.Read(chosen);
  ASSERT_EQ(together.size(), chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::vector<Column>& alone = whole[chosen[i].group];
    ASSERT_EQ(together[i].size(), alone.size()) << i;
    for (std::size_t c = 0; c < alone.size(); ++c) {
      ASSERT_EQ(together[i][c].Size(), alone[c].Size()) << i << " " << c;
      for (std::size_t r = 0; r < alone[c].Size(); ++r)
        ASSERT_EQ(ValueAt(together[i][c], r), ValueAt(alone[c], r)) << "selection " << i << ", channel " << c << ", record " << r;
    }
  }
  const mesquon::Selection twice[] = {{1, {0}}, {1, {1}}};
  EXPECT_THROW(file.Chunks(std::vector<mesquon::Selection>(std::begin(twice), std::end(twice)), 10), mesquon::Error);
  EXPECT_THROW(file.Read(std::vector<mesquon::Selection>(std::begin(twice), std::end(twice))), mesquon::Error);
  EXPECT_TRUE(file.Read(std::vector<mesquon::Selection>{}).empty());
}

// A read of several groups has one memory budget, not one per group: two unsorted groups that
// each declare 40 MB of values are read alone, but not together from a file of 20 KB.
TEST(CoreRead, AReadOfSeveralGroupsHasOneBudget) {
  MdfImage m;
  m.Id().Hd(300, 1).Dg(300, 0, 340, 20000, 2, 1);
  m.Cg(340, 370, 1000, 1, 8, 5000000, 1).Cg(370, 0, 1300, 1, 8, 5000000, 2);
  m.Channel(1000, Chan(0, 0, 64)).Channel(1300, Chan(0, 0, 64));
  m.Ensure(20000);
  for (unsigned char id : {1, 2}) {
    m.bytes.push_back(id);
    m.bytes.insert(m.bytes.end(), 8, id);
  }
  SavedFile f(m, "core-one-budget.mdf");
  MdfFile file = MdfFile::Open(f.path);
  EXPECT_EQ(file.Read(0, 0).Size(), 1u);
  EXPECT_EQ(file.Read(1, 0).Size(), 1u);
  std::vector<mesquon::Selection> both(2);
  both[0] = {0, {0}};
  both[1] = {1, {0}};
  EXPECT_THROW(file.Read(std::move(both)), mesquon::Error);
}

// Records of no bytes take no room in the file: a small file declaring a billion of them gives
// as many as the read's record allowance, says so, and streams them without end in sight.
TEST(CoreRead, RecordsOfNoBytesAreBoundedByTheFileSize) {
  SavedFile f(SortedFile({Chan(0, 0, 8)}, 0, 1000000000, {}), "core-zero-size.mdf");
  MdfFile file = MdfFile::Open(f.path);
  const mesquon::Group& g = file.GetGroup(0);
  const std::uint64_t allowed = file.GetCatalog().fileSize + mesquon::ReadLimits::kRecordAllowance;
  EXPECT_EQ(g.availableRecords, allowed);
  ASSERT_EQ(g.diagnostics.size(), 1u);
  EXPECT_NE(g.diagnostics[0].message.find("records of no bytes"), std::string::npos) << g.diagnostics[0].message;
  // The channel lies past the record: its values read as zero.
  const Column values = file.Read(0, 0);
  ASSERT_EQ(values.Size(), allowed);
  EXPECT_EQ(std::count(values.Values<std::uint8_t>().begin(), values.Values<std::uint8_t>().end(), 0), static_cast<std::ptrdiff_t>(allowed));
}

// The records a data section holds: its whole records and one that its end cuts, never one more.
TEST(CoreRead, ASectionHoldsItsWholeRecordsAndOneItsEndCuts) {
  struct Case {
    std::uint64_t section, perRecord, expected;
  } cases[] = {
      {0, 10, 0}, {9, 10, 1}, {10, 10, 1}, {11, 10, 2}, {100, 10, 10}, {UINT64_MAX, 1, UINT64_MAX},
      {UINT64_MAX, 2, UINT64_MAX / 2 + 1}, {1000, 0, 77},  // records of no bytes: the caller's bound
  };
  for (const Case& c : cases)
    EXPECT_EQ(mesquon::RecordsSectionHolds(c.section, c.perRecord, 77), c.expected) << c.section << " / " << c.perRecord;
}

TEST(CoreRead, TimeRangeFindsTheRecordsOfAnInterval) {
  const std::uint32_t n = 5000;
  SavedFile f(ShapesFile(n), "core-time.mdf");
  MdfFile file = MdfFile::Open(f.path);
  for (std::size_t g : {0, 1}) {
    const mesquon::RecordRange r = file.TimeRange(g, 100.5, 200);
    EXPECT_EQ(r.first, 101u) << g;
    EXPECT_EQ(r.count, 100u) << g;
    EXPECT_EQ(file.TimeRange(g, 1e9, 2e9).count, 0u);
  }
  EXPECT_THROW(file.TimeRange(2, 0, 1), mesquon::Error);  // no master channel
}
