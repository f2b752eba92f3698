// The streaming writer: files read back through MdfFile exactly as written (every data type,
// both byte orders, odd widths and positions, every conversion, versions 2 and 3, sorted and
// unsorted, records and columns), layouts refused with the channel named, and outputs that
// appear whole or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#  include <signal.h>
#  include <sys/resource.h>
#endif

#include "mesquon/MdfFile.h"
#include "mesquon/MdfWriter.h"
#include "mesquon/QXMDFStatus.h"

namespace {

using namespace mesquon;
namespace fs = std::filesystem;

// A folder of the test's own, removed with everything in it when the test ends.
struct Folder {
  fs::path path;
  Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets a folder of its own under the system's temporary folder, named from the
    // suite, the test and the low 24 bits of this object's address, so two tests never share
    // leftovers.
    path = fs::temp_directory_path() /
           ("mesquon-writer-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFF));
    // Anything left under the same name by an earlier run is removed first, so Names counts only
    // what this test made.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    // The error_code overload keeps the destructor from throwing when removal fails, for example
    // while a file is still open.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Plain file names in directory order, which is unspecified; callers compare counts or a list
    // of a single name.
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
  }
};

// Reads the whole file into memory, so two outputs can be compared byte for byte.
std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixed bit scrambler: the same input always gives the same 64 bits, so a seed rebuilds the same
// values, while neighbouring inputs give unrelated bits.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One channel of the all-types group: the data type code, the bit width and, optionally, where its
// bits start in the record.
struct Case {
  std::uint16_t dataType;
  std::uint16_t bits;
  std::optional<std::uint64_t> position;  // unset: the next free byte
};

// Every data type, whole and odd widths, shifts that push a 64-bit value into a ninth byte,
// and bytes shared by neighbours (a big-endian value's shift lies in its last byte).
const Case kCases[] = {
    {0, 8, {}},     {0, 16, {}},    {0, 32, {}},    {0, 64, {}},    {1, 8, {}},     {1, 16, {}},
    {1, 32, {}},    {1, 64, {}},    {2, 32, {}},    {3, 64, {}},    {7, 40, {}},    {8, 24, {}},
    {9, 16, {}},    {10, 24, {}},   {11, 32, {}},   {12, 64, {}},   {13, 32, {}},   {14, 16, {}},
    {15, 32, {}},   {16, 64, {}},   {0, 3, 1000},   {0, 5, 1003},   {1, 12, 1008},  {9, 13, 1044},
    {0, 7, 1041},   {10, 7, 1073},  {13, 33, 1081}, {14, 19, 1114}, {0, 64, 1133},  {10, 64, 1205},
    {1, 63, 1272},  {9, 64, 1343},  {14, 2, 1408},
};

// Channels are named c0, c1, … in case order. An unset position leaves placement to the writer. A
// set one is a bit number: {0, 64, 1133} starts at bit 5 of byte 141, so its 64 bits run through
// byte 149, a ninth byte.
GroupSpec SpecOf(std::span<const Case> cases) {
  GroupSpec spec;
  spec.comment = "all types";
  for (std::size_t k = 0; k < cases.size(); ++k) {
    ChannelSpec c;
    c.shortName = "c" + std::to_string(k);
    c.dataType = cases[k].dataType;
    c.bitCount = cases[k].bits;
    c.bitPosition = cases[k].position;
    spec.channels.push_back(c);
  }
  return spec;
}

// Values of every kind over their full range (integers beyond the channel's bits, so that the
// masking shows), reals with NaN, infinities and negative zero, texts short and full-width.
std::vector<Column> ColumnsFor(const Group& layout, std::size_t count, std::uint64_t seed) {
  std::vector<Column> columns;
  for (std::size_t k = 0; k < layout.channels.size(); ++k) {
    const Channel& ch = layout.channels[k];
    // Each column takes its type and element width from the writer's layout, so each value's slot
    // is exactly ElementBytes wide.
    Column& c = columns.emplace_back(ch.sampleType, ch.elementBytes, count);
    for (std::size_t i = 0; i < count; ++i) {
      // Seed, channel and record index together make each value's input, so another seed gives
      // another file, while the same seed rebuilds the same values.
      const std::uint64_t r = Mix(seed * 1000003 + k * 7919 + i);
      const double specials[] = {std::nan(""), INFINITY, -INFINITY, -0.0, 1e-310, 3.25};
      // Every seventh record (i % 7 == 6) takes a special value chosen by r. The others read r as
      // a signed 64-bit integer scaled down by 1e9: 3000000000 becomes 3.0.
      const double real = i % 7 == 6 ? specials[r % 6] : static_cast<double>(static_cast<std::int64_t>(r)) / 1e9;
      std::uint8_t* p = c.MutableData() + i * c.ElementBytes();
      switch (ch.sampleType) {
        case SampleType::F32: {
          // Narrowing to float may turn huge reals into infinities and tiny ones into zero. That
          // does no harm, as reals are compared bit for bit.
          const float f = static_cast<float>(real);
          std::memcpy(p, &f, 4);
          break;
        }
        case SampleType::F64: std::memcpy(p, &real, 8); break;
        case SampleType::String: {
          // Zeroed first, so a text shorter than its slot is padded with zero bytes.
          std::memset(p, 0, c.ElementBytes());
          // The length runs from empty to the full slot: a 5-byte slot gets lengths 0 to 5.
          const std::size_t len = r % (c.ElementBytes() + 1);
          // Each letter comes from the next 3-bit window of r, reduced modulo 26.
          for (std::size_t b = 0; b < len; ++b) p[b] = static_cast<std::uint8_t>('a' + (r >> (b * 3)) % 26);
          break;
        }
        case SampleType::Bytes:
          // Byte b takes byte b % 8 of r, so slots wider than 8 bytes repeat the pattern.
          for (std::size_t b = 0; b < c.ElementBytes(); ++b) p[b] = static_cast<std::uint8_t>(r >> (8 * (b % 8)));
          break;
        default: std::memcpy(p, &r, c.ElementBytes()); break;  // the low bytes of r
      }
    }
  }
  return columns;
}

// What a channel gives back for the value written: integers masked to the bits (and sign
// extended), everything else bit for bit.
std::vector<std::uint8_t> Expected(const Channel& ch, const Column& written, std::size_t i) {
  const std::size_t w = written.ElementBytes();
  std::vector<std::uint8_t> out(written.Data() + i * w, written.Data() + (i + 1) * w);
  const bool isSigned = ch.sampleType == SampleType::I8 || ch.sampleType == SampleType::I16 ||
                        ch.sampleType == SampleType::I32 || ch.sampleType == SampleType::I64;
  const bool isUnsigned = ch.sampleType == SampleType::U8 || ch.sampleType == SampleType::U16 ||
                          ch.sampleType == SampleType::U32 || ch.sampleType == SampleType::U64;
  // Reals, texts and bytes come back unchanged; only integers are masked.
  if (!isSigned && !isUnsigned) return out;
  std::uint64_t v = 0;
  std::memcpy(&v, out.data(), w);
  // At 64 bits nothing is masked, since shifting 1 by 64 would be undefined. For a signed 12-bit
  // channel written as low bytes 0x…F800, the mask keeps 0x800. Bit 11 is set, so the high bits
  // are filled, giving 0xFFFF…F800, that is -2048.
  if (ch.bitCount < 64) {
    v &= (std::uint64_t{1} << ch.bitCount) - 1;
    // A signed value of one bit is left as 0 or 1, not sign extended.
    if (isSigned && ch.bitCount >= 2 && (v >> (ch.bitCount - 1)) & 1) v |= ~std::uint64_t{0} << ch.bitCount;
  }
  // Only the element's width is copied back: the low bytes of the extended value.
  std::memcpy(out.data(), &v, w);
  return out;
}

// Compares every field of two conversions, table entries, texts and ranges included. A size
// mismatch stops only this helper, before it indexes past the shorter list.
void ExpectSameConversion(const Conversion& a, const Conversion& b, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(a.present, b.present);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.rangeValid, b.rangeValid);
  EXPECT_EQ(a.minimum, b.minimum);
  EXPECT_EQ(a.maximum, b.maximum);
  EXPECT_EQ(a.unit, b.unit);
  EXPECT_EQ(a.parameters, b.parameters);
  EXPECT_EQ(a.formula, b.formula);
  ASSERT_EQ(a.table.size(), b.table.size());
  for (std::size_t i = 0; i < a.table.size(); ++i) {
    EXPECT_EQ(a.table[i].raw, b.table[i].raw);
    EXPECT_EQ(a.table[i].physical, b.table[i].physical);
  }
  ASSERT_EQ(a.texts.size(), b.texts.size());
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    EXPECT_EQ(a.texts[i].raw, b.texts[i].raw);
    EXPECT_EQ(a.texts[i].text, b.texts[i].text);
  }
  ASSERT_EQ(a.ranges.size(), b.ranges.size());
  for (std::size_t i = 0; i < a.ranges.size(); ++i) {
    EXPECT_EQ(a.ranges[i].lower, b.ranges[i].lower);
    EXPECT_EQ(a.ranges[i].upper, b.ranges[i].upper);
    EXPECT_EQ(a.ranges[i].text, b.ranges[i].text);
  }
}

// The writer's layout against the group read back, field by field.
void ExpectSameGroup(const Group& layout, const Group& read) {
  // Shows the first diagnostic only when there is one, so a clean group adds no text to the
  // failure.
  EXPECT_TRUE(read.diagnostics.empty()) << (read.diagnostics.empty() ? "" : read.diagnostics[0].message);
  EXPECT_EQ(layout.dataGroup, read.dataGroup);
  EXPECT_EQ(layout.channelGroup, read.channelGroup);
  EXPECT_EQ(layout.recordIdCount, read.recordIdCount);
  EXPECT_EQ(layout.recordId, read.recordId);
  EXPECT_EQ(layout.recordSize, read.recordSize);
  EXPECT_EQ(layout.recordCount, read.recordCount);
  EXPECT_EQ(layout.availableRecords, read.availableRecords);
  EXPECT_EQ(layout.dataOffset, read.dataOffset);
  EXPECT_EQ(layout.comment, read.comment);
  EXPECT_EQ(layout.master, read.master);
  ASSERT_EQ(layout.channels.size(), read.channels.size());
  for (std::size_t k = 0; k < layout.channels.size(); ++k) {
    const Channel& a = layout.channels[k];
    const Channel& b = read.channels[k];
    SCOPED_TRACE("channel " + std::to_string(k));
    EXPECT_TRUE(b.diagnostics.empty()) << (b.diagnostics.empty() ? "" : b.diagnostics[0].message);
    EXPECT_EQ(a.shortName, b.shortName);
    EXPECT_EQ(a.longName, b.longName);
    EXPECT_EQ(a.displayName, b.displayName);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.channelType, b.channelType);
    EXPECT_EQ(a.dataType, b.dataType);
    EXPECT_EQ(a.bigEndian, b.bigEndian);
    EXPECT_EQ(a.bitCount, b.bitCount);
    // Compared through BitPosition(), so a spec that left the position unset still matches the
    // place the writer chose.
    EXPECT_EQ(a.BitPosition(), b.BitPosition());
    EXPECT_EQ(a.firstBit, b.firstBit);
    EXPECT_EQ(a.additionalByteOffset, b.additionalByteOffset);
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.rangeValid, b.rangeValid);
    EXPECT_EQ(a.minimum, b.minimum);
    EXPECT_EQ(a.maximum, b.maximum);
    EXPECT_EQ(a.sampleType, b.sampleType);
    EXPECT_EQ(a.elementBytes, b.elementBytes);
    ExpectSameConversion(a.conversion, b.conversion, "conversion");
  }
}

// Reads every channel of the group in one call and checks each record against Expected. The first
// mismatch stops the check, so one wrong layout does not report thousands of records.
void ExpectColumns(MdfFile& file, std::size_t group, const std::vector<Column>& written) {
  const Group& g = file.GetGroup(group);
  std::vector<std::size_t> all(g.channels.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
  const std::vector<Column> read = file.Read(group, all);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t k = 0; k < read.size(); ++k) {
    ASSERT_EQ(read[k].Size(), written[k].Size()) << "channel " << k;
    for (std::size_t i = 0; i < read[k].Size(); ++i) {
      const std::vector<std::uint8_t> want = Expected(g.channels[k], written[k], i);
      // Compares only the written width, the bytes Expected produced.
      ASSERT_EQ(0, std::memcmp(read[k].Data() + i * read[k].ElementBytes(), want.data(), want.size()))
          << "channel " << k << " (data type " << g.channels[k].dataType << ", " << g.channels[k].bitCount
          << " bits at " << g.channels[k].BitPosition() << "), record " << i;
    }
  }
}

// Fixed header texts, so the tests can check each one read back. recordIds defaults to 1.
WriterOptions Options(std::uint8_t major, std::uint8_t minor, bool unsorted, std::uint8_t recordIds = 1) {
  WriterOptions o;
  o.recordIds = recordIds;
  o.versionMajor = major;
  o.versionMinor = minor;
  o.unsorted = unsorted;
  o.date = "13:12:2026";
  o.time = "01:02:03";
  o.author = "author";
  o.organization = "organization";
  o.project = "project";
  o.subject = "subject";
  o.comment = "file comment";
  o.programData = "program data";
  return o;
}

// A file format to write: version, sorted or unsorted, record IDs, and the format ID and version
// number the catalog must then report.
struct Form {
  std::uint8_t major, minor;
  bool unsorted;
  std::uint8_t recordIds;
  const char* formatId;
  std::uint16_t version;
};
// Version 3.30 sorted and unsorted with recordIds 1 or 2, and version 2.14 sorted and unsorted.
const Form kForms[] = {{3, 30, false, 1, "3.30", 330}, {3, 30, true, 1, "3.30", 330}, {3, 30, true, 2, "3.30", 330},
                       {2, 14, false, 1, "2.14", 214}, {2, 14, true, 1, "2.14", 214}};

// 40000 records: several buffers' worth, so that chunk seams are crossed.
constexpr std::size_t kRecords = 40000;

TEST(MdfWriterTest, EveryDataTypeReadsBackInEveryForm) {
  Folder folder;
  const GroupSpec spec = SpecOf(kCases);
  for (const Form& form : kForms) {
    SCOPED_TRACE(std::string(form.formatId) + (form.unsorted ? " unsorted, record IDs " + std::to_string(form.recordIds) : " sorted"));
    const fs::path path = folder.path / "types.mdf";
    // Group 0 gets kRecords values from seed 1, group 1 only 3 from seed 2.
    std::vector<Column> first, second;
    Group layout0, layout1;
    {
      MdfWriter w = MdfWriter::Create(path, Options(form.major, form.minor, form.unsorted, form.recordIds));
      ASSERT_EQ(0u, w.AddGroup(spec));
      ASSERT_EQ(1u, w.AddGroup(spec));
      first = ColumnsFor(w.Layout(0), kRecords, 1);
      second = ColumnsFor(w.Layout(1), 3, 2);
      // In halves, so that appends continue a group; unsorted files interleave the groups.
      const auto half = [&](std::vector<Column> cols, std::size_t from, std::size_t n) {
        for (Column& c : cols) {
          std::memmove(c.MutableData(), c.Data() + from * c.ElementBytes(), n * c.ElementBytes());
          c.Truncate(n);
        }
        return cols;
      };
      const auto a = half(first, 0, kRecords / 2), b = half(first, kRecords / 2, kRecords / 2);
      w.AppendColumns(0, a);
      // Unsorted, group 1's records come between group 0's two halves; sorted, they come only
      // after group 0 is done, as a sorted file refuses appends to a group once a later one has
      // started.
      if (form.unsorted) w.AppendColumns(1, second);
      w.AppendColumns(0, b);
      if (!form.unsorted) w.AppendColumns(1, second);
      // Taken after every append and before Close, so the layouts hold the final record counts the
      // file must report.
      layout0 = w.Layout(0);
      layout1 = w.Layout(1);
      // Closed inside the block, so the writer is gone before the file is opened to be read.
      w.Close();
    }
    MdfFile file = MdfFile::Open(path);
    const Catalog& c = file.GetCatalog();
    EXPECT_TRUE(c.Clean());
    EXPECT_EQ(form.formatId, c.formatId);
    EXPECT_EQ(form.version, c.version);
    EXPECT_EQ("mesquon", c.programId);
    EXPECT_EQ("13:12:2026", c.date);
    EXPECT_EQ("01:02:03", c.time);
    EXPECT_EQ("organization", c.organization);
    EXPECT_EQ("file comment", c.comment);
    EXPECT_EQ("program data", c.programData);
    // The unsorted file keeps both groups in one data group; the sorted file gives each group its
    // own.
    EXPECT_EQ(form.unsorted ? 1u : 2u, c.dataGroups);
    ASSERT_EQ(2u, c.groups.size());
    ExpectSameGroup(layout0, c.groups[0]);
    ExpectSameGroup(layout1, c.groups[1]);
    EXPECT_EQ(kRecords, file.RecordsOf(0));
    ExpectColumns(file, 0, first);
    ExpectColumns(file, 1, second);
  }
}

// A group as read (its catalog entry) writes back as the same group with the same values.
TEST(MdfWriterTest, AGroupAsReadWritesBackTheSame) {
  Folder folder;
  const fs::path first = folder.path / "first.mdf", second = folder.path / "second.mdf";
  std::vector<Column> written;
  {
    MdfWriter w = MdfWriter::Create(first, Options(3, 30, false));
    w.AddGroup(SpecOf(std::span<const Case>(kCases)));
    written = ColumnsFor(w.Layout(0), 100, 7);
    w.AppendColumns(0, written);
    w.Close();
  }
  MdfFile in = MdfFile::Open(first);
  const Group& read = in.GetGroup(0);
  {
    MdfWriter w = MdfWriter::Create(second, Options(3, 30, false));
    // The library's SpecOf builds a spec from the group as read; the local SpecOf takes cases and
    // cannot take a group.
    w.AddGroup(mesquon::SpecOf(read));
    std::vector<std::size_t> all(read.channels.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
    w.AppendColumns(0, in.Read(0, all));
    w.Close();
  }
  MdfFile out = MdfFile::Open(second);
  // The second file must match the group read from the first, and its values must match the
  // columns first written, so neither round trip changes anything.
  ExpectSameGroup(read, out.GetGroup(0));
  ExpectColumns(out, 0, written);
}

// Records copied file to file, in regions that cut records, read back as written, into sorted
// and unsorted files; a source that ends before its regions fails the writer, leaving nothing.
TEST(MdfWriterTest, RecordsCopiedFromAFileReadBackTheSame) {
  Folder folder;
  const fs::path first = folder.path / "first.mdf";
  std::vector<Column> written;
  {
    MdfWriter w = MdfWriter::Create(first, Options(3, 30, false));
    w.AddGroup(SpecOf(std::span<const Case>(kCases)));
    written = ColumnsFor(w.Layout(0), 100, 11);
    w.AppendColumns(0, written);
    w.Close();
  }
  MdfFile in = MdfFile::Open(first);
  const Group& read = in.GetGroup(0);
  // A sorted file with one group holds its 100 records in one stretch of bytes.
  const std::vector<FileRegion> regions = in.StoredRecords(0);
  ASSERT_EQ(regions.size(), 1u);
  ASSERT_EQ(regions[0].size, 100u * read.recordSize);
  // The first 1000 bytes (not a whole number of records, as the refusal below expects), then the
  // rest; together the two regions cover every record.
  const FileRegion cut[] = {{regions[0].offset, 1000}, {regions[0].offset + 1000, regions[0].size - 1000}};
  for (bool unsorted : {false, true}) {
    SCOPED_TRACE(unsorted);
    const fs::path second = folder.path / (unsorted ? "unsorted.mdf" : "sorted.mdf");
    MdfWriter w = MdfWriter::Create(second, Options(3, 30, unsorted));
    w.AddGroup(mesquon::SpecOf(read));
    // Only the first region is given, so the copy ends inside a record and is refused.
    EXPECT_THROW(w.AppendRecordsFrom(0, first, Span<const FileRegion>(cut, 1)), Error);  // not whole records
    // The same writer still accepts the full copy, and the count of 100 below shows the refused
    // copy added no records.
    w.AppendRecordsFrom(0, first, cut);
    w.Close();
    MdfFile out = MdfFile::Open(second);
    EXPECT_EQ(out.GetGroup(0).availableRecords, 100u);
    ExpectColumns(out, 0, written);
  }
  for (bool unsorted : {false, true}) {
    SCOPED_TRACE(unsorted);
    const fs::path third = folder.path / "third.mdf";
    MdfWriter w = MdfWriter::Create(third, Options(3, 30, unsorted));
    w.AddGroup(mesquon::SpecOf(read));
    // Starts one record before the end of the source and asks for two, so it reaches one record
    // past the end.
    const FileRegion past[] = {{fs::file_size(first) - read.recordSize, 2u * read.recordSize}};
    try {
      w.AppendRecordsFrom(0, first, past);
      ADD_FAILURE() << "a source that ends early was copied";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("ends before them"), std::string::npos) << e.what();
    }
    // After a failed copy, Close also throws, and no file appears at the target.
    EXPECT_THROW(w.Close(), Error);
    EXPECT_FALSE(fs::exists(third));
  }
  // The folder keeps first.mdf, sorted.mdf and unsorted.mdf; the failed third file and any
  // temporary file beside it are gone.
  EXPECT_EQ(folder.Names().size(), 3u);  // first, sorted, unsorted: nothing staged is left
}

// The same records given as bytes make the same file as when given as columns.
TEST(MdfWriterTest, RecordsAndColumnsAgree) {
  Folder folder;
  const GroupSpec spec = SpecOf(kCases);
  const fs::path sortedColumns = folder.path / "columns.mdf";
  std::vector<Column> columns;
  {
    MdfWriter w = MdfWriter::Create(sortedColumns, Options(3, 30, false));
    w.AddGroup(spec);
    columns = ColumnsFor(w.Layout(0), 5000, 3);
    w.AppendColumns(0, columns);
    w.Close();
  }
  MdfFile read = MdfFile::Open(sortedColumns);
  const Group& g = read.GetGroup(0);
  const std::vector<std::uint8_t> bytes = Bytes(sortedColumns);
  // In the sorted file the group's 5000 records lie back to back from dataOffset, each recordSize
  // bytes.
  const std::span<const std::uint8_t> records(bytes.data() + g.dataOffset, std::size_t{g.recordSize} * 5000);
  // 0 writes sorted files; 1 and 2 write unsorted files with that many record IDs.
  for (std::uint8_t ids : {0, 1, 2}) {
    const bool unsorted = ids > 0;
    const fs::path a = folder.path / "a.mdf", b = folder.path / "b.mdf";
    {
      MdfWriter w = MdfWriter::Create(a, Options(3, 30, unsorted, unsorted ? ids : 1));
      w.AddGroup(spec);
      w.AppendColumns(0, columns);
      w.Close();
    }
    {
      MdfWriter w = MdfWriter::Create(b, Options(3, 30, unsorted, unsorted ? ids : 1));
      w.AddGroup(spec);
      w.AppendRecords(0, records.first(records.size() / 2));  // whole records: 2500 of them
      w.AppendRecords(0, records.subspan(records.size() / 2));
      w.Close();
    }
    // Records given as raw bytes in two appends make exactly the same file as the same records
    // given as columns in one.
    EXPECT_EQ(Bytes(a), Bytes(b)) << "record IDs " << int{ids};
  }
}

// Fields common to every case: present, a valid range from -5 to 5 and a unit. Each caller fills
// in the fields of its own type.
Conversion Conv(ConversionType type) {
  Conversion c;
  c.present = true;
  c.type = static_cast<std::uint16_t>(type);
  c.rangeValid = true;
  c.minimum = -5;
  c.maximum = 5;
  c.unit = "km/h";
  return c;
}

TEST(MdfWriterTest, EveryConversionReadsBackEqual) {
  std::vector<Conversion> conversions;
  conversions.push_back(Conversion{});  // no CC block
  conversions.push_back(Conv(ConversionType::Identity));
  Conversion linear = Conv(ConversionType::Linear);
  linear.parameters = {1.5, -0.25};
  conversions.push_back(linear);
  for (auto type : {ConversionType::TableInterpolated, ConversionType::Table}) {
    Conversion table = Conv(type);
    table.table = {{0, 10}, {1, 20}, {5, -3.5}};
    conversions.push_back(table);
  }
  // How many parameters each of these types is given.
  const std::pair<ConversionType, std::size_t> parameterised[] = {
      {ConversionType::Polynomial, 6}, {ConversionType::Exponential, 7}, {ConversionType::Logarithmic, 7},
      {ConversionType::Rational, 6}};
  for (auto [type, n] : parameterised) {
    Conversion c = Conv(type);
    // Parameters from -1 in steps of 0.5: the fourth (i = 3) is 0.5.
    for (std::size_t i = 0; i < n; ++i) c.parameters.push_back(0.5 * static_cast<double>(i) - 1);
    conversions.push_back(c);
  }
  Conversion formula = Conv(ConversionType::Formula);
  formula.formula = "sqrt(X) * 2 + 1";
  conversions.push_back(formula);
  Conversion texts = Conv(ConversionType::TextTable);
  // A 31-character entry, to check that longer texts come back whole.
  texts.texts = {{0, "off"}, {1, "on"}, {2, std::string(31, 'x')}};
  conversions.push_back(texts);
  Conversion ranges = Conv(ConversionType::TextRange);
  // A range whose bounds are equal, texts of 300 and 0 characters, and ranges given in no sorted
  // order, all to come back as given.
  ranges.ranges = {{0, 0, "default"}, {0, 9, "low"}, {10, 99, std::string(300, 'h')}, {100, 200, ""}};
  conversions.push_back(ranges);

  Folder folder;
  for (std::uint8_t major : {2, 3}) {
    SCOPED_TRACE("version " + std::to_string(major));
    GroupSpec spec;
    for (std::size_t k = 0; k < conversions.size(); ++k) {
      ChannelSpec c;
      c.shortName = "v" + std::to_string(k);
      c.dataType = 0;
      c.bitCount = 16;
      c.conversion = conversions[k];
      spec.channels.push_back(c);
    }
    const fs::path path = folder.path / "conversions.mdf";
    Group layout;
    {
      // Version 2.14 or 3.30, according to major.
      MdfWriter w = MdfWriter::Create(path, Options(major, major == 2 ? 14 : 30, false));
      w.AddGroup(spec);
      layout = w.Layout(0);
      // No records are written; only the blocks describing the channels are checked.
      w.Close();
    }
    MdfFile file = MdfFile::Open(path);
    EXPECT_TRUE(file.GetCatalog().Clean());
    ExpectSameGroup(layout, file.GetGroup(0));
    // Compared with the conversions as given, not only with the layout, so a change the writer
    // made to both would still show.
    for (std::size_t k = 0; k < conversions.size(); ++k)
      ExpectSameConversion(conversions[k], file.GetGroup(0).channels[k].conversion, "conversion " + std::to_string(k));
  }
}

TEST(MdfWriterTest, TextsAndChannelFieldsReadBack) {
  Folder folder;
  GroupSpec spec;
  spec.comment = "group comment";
  ChannelSpec time;
  time.shortName = "time";
  // The test expects the writer to take this channel, of type 1, as the group's master (master ==
  // 0 below).
  time.channelType = 1;
  time.dataType = 3;
  time.bitCount = 64;
  ChannelSpec speed;
  // A short name of 31 characters is accepted, while 32 is refused in TextsThatDoNotFitAreRefused.
  speed.shortName = std::string(31, 's');
  speed.longName = "a long name " + std::string(1000, 'l');
  speed.displayName = "Speed \xC2\xB0";  // a degree sign: in code page 1252
  speed.description = std::string(127, 'd');
  speed.comment = "comment";
  speed.dataType = 2;
  speed.bitCount = 32;
  speed.sampleRate = 0.01;
  speed.rangeValid = true;
  speed.minimum = -1;
  speed.maximum = 300;
  spec.channels = {time, speed};
  const fs::path path = folder.path / "texts.mdf";
  MdfWriter w = MdfWriter::Create(path, Options(3, 30, false));
  w.AddGroup(spec);
  const Group layout = w.Layout(0);
  EXPECT_EQ(0, layout.master);
  // The layout keeps the display name as given, in UTF-8.
  EXPECT_EQ(speed.displayName, layout.channels[1].displayName);
  w.Close();
  MdfFile file = MdfFile::Open(path);
  ExpectSameGroup(layout, file.GetGroup(0));
}

// Each bad layout is refused with the channel named, before anything is written for it.
TEST(MdfWriterTest, BadLayoutsNameTheChannel) {
  struct Bad {
    const char* why;
    std::uint16_t dataType, bits;
    std::optional<std::uint64_t> position;
    std::uint8_t major;
    const char* message;  // part of the message
    std::uint32_t recordSize = 0;  // 0: as the channels need
  };
  // Culprit is channel 1, after an 8-bit channel at bit 0. 16 bits from bit 4 overlap it. 65535 *
  // 8 starts at byte 65535. The wrapping position lies just below 2^64. 16 bits from bit 72 take
  // bytes 9 and 10, past a record of 10 bytes.
  const Bad cases[] = {
      {"overlap", 0, 16, 4, 3, "overlap"},
      {"wide integer", 0, 65, {}, 3, "1 to 64 bits"},
      {"no bits", 1, 0, {}, 3, "1 to 64 bits"},
      {"half float", 2, 16, {}, 3, "32 or 64 bits"},
      {"odd text", 7, 12, {}, 3, "whole number of bytes"},
      {"VAX", 4, 32, {}, 3, "data type 4"},
      {"unknown type", 17, 8, {}, 3, "data type 17"},
      {"unaligned real", 3, 64, 3, 3, "byte boundary"},
      {"unaligned bytes", 8, 16, 9, 3, "byte boundary"},
      {"past the record", 0, 8, 65535 * 8, 3, "pass the record"},
      {"position that would wrap", 0, 8, ~std::uint64_t{0} - 3, 3, "pass the record"},
      {"past a given record size", 0, 16, 8 * 9, 3, "pass the record of 10 bytes", 10},
      {"version 2 far bit", 0, 8, 70000, 2, "version 2"},
  };
  Folder folder;
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.why);
    // Minor version 0 for both majors; all cases share one target name, and none is ever written.
    MdfWriter w = MdfWriter::Create(folder.path / "bad.mdf", Options(bad.major, 0, false));
    GroupSpec spec;
    ChannelSpec good;
    good.shortName = "good";
    good.bitCount = 8;
    ChannelSpec c;
    c.shortName = "Culprit";
    c.dataType = bad.dataType;
    c.bitCount = bad.bits;
    c.bitPosition = bad.position;
    spec.channels = {good, c};
    // Only the case with a size of its own sets the record size; the others leave it to the
    // writer.
    if (bad.recordSize) spec.recordSize = bad.recordSize;
    try {
      w.AddGroup(spec);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(kStatusFileCreateFailed, e.code());
      // The place names the group and the channel, index and name, and what() carries the target's
      // file name too.
      EXPECT_EQ("group 0, channel 1 (Culprit)", e.place());
      EXPECT_NE(std::string::npos, e.message().find(bad.message)) << e.message();
      EXPECT_NE(std::string::npos, std::string(e.what()).find("bad.mdf")) << e.what();
    }
  }
}

// A big-endian value's bit shift lies in its last byte: 13 bits from bit 20 take bit 0 of
// byte 2 (overlapping the 12 bits from bit 8), while from bit 28 they leave bits 0-3 of byte 5
// free for a neighbour.
TEST(MdfWriterTest, BigEndianValuesTakeTheBitsTheyAreReadFrom) {
  Folder folder;
  MdfWriter w = MdfWriter::Create(folder.path / "be.mdf");
  ChannelSpec little, big, nibble;
  little.shortName = "little";
  little.dataType = 1;
  little.bitCount = 12;
  little.bitPosition = 8;
  big.shortName = "big";
  big.dataType = 9;
  big.bitCount = 13;
  big.bitPosition = 20;
  nibble.shortName = "nibble";
  nibble.bitCount = 4;
  // Bit 40 is byte 5, bits 0 to 3.
  nibble.bitPosition = 40;
  GroupSpec spec;
  spec.channels = {little, big, nibble};
  try {
    w.AddGroup(spec);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    // The refusal names the big-endian channel and, in its message, the channel it overlaps.
    EXPECT_EQ("group 0, channel 1 (big)", e.place());
    EXPECT_NE(std::string::npos, e.message().find("channel 0 (little)")) << e.message();
  }
  spec.channels[1].bitPosition = 28;
  // The same writer takes the corrected spec as group 0, so the refused group was never added.
  w.AddGroup(spec);
  // Bytes 0 to 5: the nibble in byte 5 is the last thing in the record.
  EXPECT_EQ(6u, w.Layout(0).recordSize);
}

TEST(MdfWriterTest, TextsThatDoNotFitAreRefused) {
  struct Bad {
    const char* why;
    ChannelSpec channel;
    const char* message;
  };
  ChannelSpec base;
  base.shortName = "Culprit";
  base.bitCount = 8;
  std::vector<Bad> cases;
  // Each case copies the base channel and changes one thing, so exactly one fault is tested at a
  // time.
  auto with = [&](const char* why, auto change, const char* message) {
    ChannelSpec c = base;
    change(c);
    cases.push_back({why, c, message});
  };
  // The long name is set to Culprit so the place still reads Culprit while the 32-character short
  // name is refused.
  with("long short name", [](ChannelSpec& c) { c.longName = "Culprit"; c.shortName = std::string(32, 'n'); }, "short name");
  with("long comment", [](ChannelSpec& c) { c.comment = std::string(65531, 'c'); }, "comment takes 65531 bytes");
  with("zero byte", [](ChannelSpec& c) { c.description = std::string("a\0b", 3); }, "zero byte");
  with("outside the code page", [](ChannelSpec& c) { c.comment = "\xE6\x97\xA5"; }, "code page");
  // A linear conversion given no parameters; the round-trip test gives it two.
  with("parameters", [](ChannelSpec& c) { c.conversion = Conv(ConversionType::Linear); }, "takes 2 parameters");
  with("unknown conversion", [](ChannelSpec& c) { c.conversion = Conv(ConversionType::Date); }, "cannot be written");
  // A unit on a conversion left unmarked as present.
  with("not present", [](ChannelSpec& c) { c.conversion.unit = "V"; }, "not marked present");
  with("long unit", [](ChannelSpec& c) { c.conversion = Conv(ConversionType::Identity); c.conversion.unit = std::string(20, 'u'); }, "unit");
  with("huge table", [](ChannelSpec& c) {
    c.conversion = Conv(ConversionType::TextTable);
    // 2000 empty texts.
    c.conversion.texts.resize(2000);
  }, "65535");
  Folder folder;
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.why);
    MdfWriter w = MdfWriter::Create(folder.path / "bad.mdf");
    GroupSpec spec;
    spec.channels = {bad.channel};
    try {
      w.AddGroup(spec);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ("group 0, channel 0 (Culprit)", e.place());
      EXPECT_NE(std::string::npos, e.message().find(bad.message)) << e.message();
    }
  }
}

TEST(MdfWriterTest, BadOptionsAreRefused) {
  Folder folder;
  // Each options object changes one field from its defaults: version 4, minor 100, a
  // nine-character program ID, a 33-character author, recordIds 3.
  WriterOptions v4, minor, program, author, ids;
  v4.versionMajor = 4;
  ids.recordIds = 3;
  minor.versionMinor = 100;
  program.programId = "ninechars";
  author.author = std::string(33, 'a');
  for (const WriterOptions& o : {v4, minor, program, author, ids}) {
    EXPECT_THROW(MdfWriter::Create(folder.path / "x.mdf", o), Error);
  }
  // A refused Create leaves nothing in the folder.
  EXPECT_TRUE(folder.Names().empty());
}

TEST(MdfWriterTest, CreateInAMissingFolderNamesThePath) {
  Folder folder;
  // The folder named missing is never created, so Create must fail and name this path.
  const fs::path path = folder.path / "missing" / "x.mdf";
  try {
    MdfWriter::Create(path);
    ADD_FAILURE() << "created";
  } catch (const Error& e) {
    EXPECT_EQ(kStatusFileCreateFailed, e.code());
    EXPECT_EQ(path.string(), e.path());
    EXPECT_NE(std::string::npos, e.message().find("does not exist")) << e.message();
  }
}

TEST(MdfWriterTest, AFileWithoutGroupsReads) {
  Folder folder;
  const fs::path path = folder.path / "empty.mdf";
  // Version 2.00 with no groups, closed at once.
  MdfWriter::Create(path, Options(2, 0, false)).Close();
  MdfFile file = MdfFile::Open(path);
  EXPECT_TRUE(file.GetCatalog().Clean());
  EXPECT_EQ("2.00", file.GetCatalog().formatId);
  EXPECT_EQ(0u, file.GetCatalog().groups.size());
}

// A group of one 8-bit channel with the default type and position, so each record is one byte and
// a byte array appends one record per byte.
GroupSpec OneByte(const char* name) {
  GroupSpec spec;
  ChannelSpec c;
  c.shortName = name;
  c.bitCount = 8;
  spec.channels = {c};
  return spec;
}

// Without Close nothing appears, and an existing target keeps its bytes; Close replaces it.
TEST(MdfWriterTest, OutputAppearsWholeOrNotAtAll) {
  Folder folder;
  const fs::path target = folder.path / "out.mdf";
  {
    // The target exists beforehand with three bytes, to show whether it is replaced.
    std::ofstream(target, std::ios::binary) << "old";
  }
  const std::uint8_t records[] = {1, 2, 3};
  {
    MdfWriter w = MdfWriter::Create(target);
    w.AddGroup(OneByte("a"));
    w.AppendRecords(0, records);
    EXPECT_EQ(2u, folder.Names().size());  // the target and the temporary file beside it
  }
  // The writer went out of scope without Close: the temporary file is removed and the target keeps
  // its old bytes.
  EXPECT_EQ(std::vector<std::string>{"out.mdf"}, folder.Names());
  EXPECT_EQ((std::vector<std::uint8_t>{'o', 'l', 'd'}), Bytes(target));

  MdfWriter w = MdfWriter::Create(target);
  w.AddGroup(OneByte("a"));
  w.AppendRecords(0, records);
  // The open output moves to the new writer; Close there writes the target, and the writer moved
  // from can no longer close.
  MdfWriter moved = std::move(w);
  moved.Close();
  EXPECT_EQ(std::vector<std::string>{"out.mdf"}, folder.Names());
  MdfFile file = MdfFile::Open(target);
  EXPECT_EQ(3u, file.GetGroup(0).recordCount);
  EXPECT_THROW(moved.AppendRecords(0, records), Error);  // closed
  EXPECT_THROW(w.Close(), Error);                        // moved from
}

#if defined(__linux__)
// A file-size limit makes the writes fail part way: the error says why, the temporary file
// goes and the existing target stays.
TEST(MdfWriterTest, AFailedWriteLeavesNothing) {
  Folder folder;
  const fs::path target = folder.path / "out.mdf";
  std::ofstream(target, std::ios::binary) << "old";
  // Ignores SIGXFSZ, so a write past the limit fails with an error instead of ending the process,
  // and lowers the file-size limit to 3 MiB. The destructor restores both.
  struct Limit {
    rlimit saved{};
    void (*handler)(int);
    Limit() : handler(::signal(SIGXFSZ, SIG_IGN)) {
      ::getrlimit(RLIMIT_FSIZE, &saved);
      rlimit small = saved;
      small.rlim_cur = 3u << 20;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() {
      ::setrlimit(RLIMIT_FSIZE, &saved);
      ::signal(SIGXFSZ, handler);
    }
  };
  // 8 MiB of one-byte records, well past the 3 MiB limit.
  const std::vector<std::uint8_t> records(8u << 20, 0x5A);
  {
    MdfWriter w = MdfWriter::Create(target);
    w.AddGroup(OneByte("a"));
    // The limit starts after Create and AddGroup, so it is the record writes that fail.
    Limit limit;
    try {
      w.AppendRecords(0, records);
      w.Close();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(kStatusFileCreateFailed, e.code());
      EXPECT_NE(std::string::npos, e.message().find("writing the file failed: File too large")) << e.message();
    }
    EXPECT_EQ(std::vector<std::string>{"out.mdf"}, folder.Names());
    // After a failed write the writer cannot be closed.
    EXPECT_THROW(w.Close(), Error);
  }
  // The limit has been lifted by now, and the target still holds its old bytes.
  EXPECT_EQ((std::vector<std::uint8_t>{'o', 'l', 'd'}), Bytes(target));
}
#endif

TEST(MdfWriterTest, SortedGroupsAreWrittenInOrder) {
  Folder folder;
  const fs::path path = folder.path / "order.mdf";
  MdfWriter w = MdfWriter::Create(path);
  for (const char* name : {"a", "b", "c"}) w.AddGroup(OneByte(name));
  const std::uint8_t one[] = {7}, two[] = {8, 9};
  w.AppendRecords(1, one);
  // A second append continues group 1.
  w.AppendRecords(1, two);
  // Groups cannot be added once records have been appended.
  EXPECT_THROW(w.AddGroup(OneByte("late")), Error);
  // Appending to group 2 ends group 1.
  w.AppendRecords(2, one);
  try {
    w.AppendRecords(1, one);
    ADD_FAILURE() << "appended to an ended group";
  } catch (const Error& e) {
    EXPECT_EQ("group 1", e.place());
    EXPECT_NE(std::string::npos, e.message().find("ended")) << e.message();
  }
  // Group 0 lies before the group now being written, so it is ended as well, though it never got a
  // record.
  EXPECT_THROW(w.AppendRecords(0, one), Error);
  EXPECT_THROW(w.AppendRecords(5, one), Error);  // no such group
  w.Close();
  MdfFile file = MdfFile::Open(path);
  EXPECT_TRUE(file.GetCatalog().Clean());
  EXPECT_EQ(0u, file.GetGroup(0).recordCount);
  const Column middle = file.Read(1, 0);
  // Elements are one byte wide, so Size() is also the byte count of the raw data.
  EXPECT_EQ((std::vector<std::uint8_t>{7, 8, 9}), (std::vector<std::uint8_t>(middle.Data(), middle.Data() + middle.Size())));
  EXPECT_EQ(7, file.Read(2, 0).Values<std::uint8_t>()[0]);
}

// 1-byte record IDs from 1: 255 groups, the last with ID 255; a 256th is refused.
TEST(MdfWriterTest, UnsortedFilesHoldAGroupPerRecordId) {
  Folder folder;
  const fs::path path = folder.path / "ids.mdf";
  MdfWriter w = MdfWriter::Create(path, Options(3, 30, true));
  // IDs run from 1, so 255 groups use every 1-byte ID and a 256th is refused.
  for (int g = 0; g < 255; ++g) w.AddGroup(OneByte("x"));
  EXPECT_THROW(w.AddGroup(OneByte("x")), Error);
  const std::uint8_t last[] = {42};
  w.AppendRecords(254, last);
  // Unsorted, the last group and the first can be appended to in any order.
  w.AppendRecords(0, last);
  w.Close();
  MdfFile file = MdfFile::Open(path);
  ASSERT_EQ(255u, file.GetCatalog().groups.size());
  EXPECT_EQ(255, file.GetGroup(254).recordId);
  EXPECT_EQ(42, file.Read(254, 0).Values<std::uint8_t>()[0]);
  EXPECT_EQ(1u, file.RecordsOf(0));
}

TEST(MdfWriterTest, AppendsOfTheWrongShapeAreRefusedAndTheWriterGoesOn) {
  Folder folder;
  const fs::path path = folder.path / "shape.mdf";
  MdfWriter w = MdfWriter::Create(path);
  GroupSpec spec = OneByte("a");
  // A copy of the 8-bit channel widened to 16 bits, so a record takes 3 bytes.
  spec.channels.push_back(spec.channels[0]);
  spec.channels[1].shortName = "b";
  spec.channels[1].bitCount = 16;
  w.AddGroup(spec);
  const std::uint8_t ragged[] = {1, 2, 3, 4};
  EXPECT_THROW(w.AppendRecords(0, ragged), Error);  // 3-byte records
  // The layout has U16 for the 16-bit channel, as the right append below shows, so I16 is refused.
  std::vector<Column> wrongType{Column(SampleType::U8, 1, 2), Column(SampleType::I16, 2, 2)};
  EXPECT_THROW(w.AppendColumns(0, wrongType), Error);
  // Columns of 2 and 3 values disagree on the record count.
  std::vector<Column> wrongSize{Column(SampleType::U8, 1, 2), Column(SampleType::U16, 2, 3)};
  EXPECT_THROW(w.AppendColumns(0, wrongSize), Error);
  std::vector<Column> tooFew{Column(SampleType::U8, 1, 2)};
  EXPECT_THROW(w.AppendColumns(0, tooFew), Error);
  std::vector<Column> right{Column(SampleType::U8, 1, 1), Column(SampleType::U16, 2, 1)};
  right[0].MutableValues<std::uint8_t>()[0] = 5;
  right[1].MutableValues<std::uint16_t>()[0] = 0x1234;
  // After four refusals the writer still takes a correct append.
  w.AppendColumns(0, right);
  w.Close();
  MdfFile file = MdfFile::Open(path);
  // Exactly one record: none of the refused appends wrote anything.
  ASSERT_EQ(1u, file.GetGroup(0).recordCount);
  EXPECT_EQ(0x1234, file.Read(0, 1).Values<std::uint16_t>()[0]);
}

}  // namespace
