// Files that lie about their own layout, and faults of the file layer: every one gives a
// defined status, nothing crashes, memory stays bounded, and the next call works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "CompactFiles.h"
#include "HostileFiles.h"
#include "WriteHelpers.h"
#include "qxfw/File.h"

using namespace mdftest;

namespace {

// Every status a read may report; 1540, 2057 and 2305 never reach the host.
const std::set<std::int32_t> kReportable = {0, 257, 513, 769, 1025, 1281, 1537, 1539, 1541, 1542,
                                            1793, 1795, 2049, 2050, 2051, 2052, 2055, 2056, 2306, 2307};

// A valid file read after any failure comes back whole: nothing of the failed call lingers.
void ExpectNextReadWorks(const std::string& after) {
  auto r = ReadImage(CompactSorted().image, "after.mdf");
  ASSERT_TRUE(r->ok) << "after " << after << ": " << r->error.code;
  EXPECT_EQ(r->error.code, 0) << "after " << after;
  EXPECT_EQ(r->data.signalCount, kSortedChannels - 1) << "after " << after;
}

// What a walk over the delivered structure must find, whatever the outcome.
void ExpectWalkable(const ReadResult& r, const std::string& what) {
  const QXTStructMDFData& d = r.data;
  ASSERT_EQ(d.signalCount + d.timeVectorCount, d.channelCount) << what;
  for (int s = 0; s < d.signalCount; ++s) {
    const MDFSampleArray& a = d.signals[s].samples;
    ASSERT_GE(a.sampleCount, 0) << what;
    if (a.value.vt != VT_EMPTY && a.sampleCount > 0) {
      ASSERT_NE(qxfw::VariantByRef(a.value), nullptr) << what;
    }
  }
  for (int c = 0; c < d.channelCount; ++c) {
    const MDFChannelRecord& rec = d.channels[c];
    if (rec.conversionKind >= TableInterpolated && rec.conversionKind <= TextRangeTable && rec.tableSize > 0) {
      ASSERT_NE(rec.table, nullptr) << what;
    }
  }
}

}  // namespace

TEST(HostileInput, EachCraftedFileGivesItsStatus) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.what);
    auto r = ReadImage(c.image, "hostile.mdf");
    EXPECT_EQ(r->ok, c.ok);
    EXPECT_EQ(r->error.code, c.code) << r->Message();
    EXPECT_TRUE(MessageMatches(c.message, r->Message())) << "message: " << r->Message();
    ExpectWalkable(*r, c.what);
    if (r->ok && c.ok && c.check) c.check(*r);
    ExpectNextReadWorks(c.what);
  }
}

TEST(HostileInput, CutShortAtEveryBlockBoundary) {
  // Cut at a block's start, the reader meets that block (and everything behind it) as zero
  // bytes: the first block it visits there fails its identifier check. A missing CC block
  // only costs the channel its conversion: the read succeeds.
  for (const CompactFile& f : {CompactSorted(), CompactUnsorted(1), CompactUnsorted(2)}) {
    for (const PlacedBlock& b : f.blocks) {
      MdfImage cut;
      cut.bytes.assign(f.image.bytes.begin(), f.image.bytes.begin() + static_cast<std::ptrdiff_t>(b.offset));
      const std::string what = "cut at " + std::to_string(b.offset);
      auto r = ReadImage(cut, "cut.mdf");
      const std::string cn = "CN " + std::to_string(b.cn) + ", CG " + std::to_string(b.cg) + ", DG 0";
      const std::string cg = "CG " + std::to_string(b.cg) + ", DG 0";
      struct Expected {
        std::int32_t code;
        std::string message;
      } e;
      switch (b.kind) {
        case BlockKind::Id: e = {513, ""}; break;
        case BlockKind::Hd: e = {769, ""}; break;
        case BlockKind::FileComment: e = {1281, ""}; break;
        case BlockKind::Program: e = {1025, ""}; break;
        case BlockKind::Dg: e = {1537, "DG 0"}; break;
        case BlockKind::Cg: e = {1793, cg}; break;
        case BlockKind::CgComment: e = {1795, cg}; break;
        case BlockKind::Cn: e = {2049, cn}; break;
        case BlockKind::CnText: e = {-1, cn}; break;  // long name, display name or comment
        case BlockKind::Cc: e = {0, ""}; break;
        case BlockKind::RangeText: e = {2306, cn}; break;
        case BlockKind::Records: e = {1541, "DG 0"}; break;
      }
      EXPECT_EQ(r->ok, e.code == 0) << what;
      if (r->ok) {
        // Channels are numbered over all groups; the cut CC and every later one are missing.
        int firstCut = b.cn;
        for (const PlacedBlock& other : f.blocks) firstCut += other.kind == BlockKind::Cn && other.cg < b.cg;
        for (int c = firstCut; c < r->data.channelCount; ++c)
          EXPECT_EQ(r->data.channels[c].conversionKind, Identity) << what << " channel " << c;
      }
      if (e.code >= 0) EXPECT_EQ(r->error.code, e.code) << what;
      else EXPECT_TRUE(r->error.code >= 2050 && r->error.code <= 2052) << what << ": " << r->error.code;
      EXPECT_EQ(r->Message(), e.message) << what;
      ExpectWalkable(*r, what);
    }
    ExpectNextReadWorks("cut files");
  }
}

TEST(HostileInput, CutShortInsideTheHeadOfEveryBlock) {
  // Cut anywhere in a block's head (identifier, size, first link): any status of the table,
  // a structure the host can walk.
  constexpr std::size_t kHeadBytes = 8;
  for (const CompactFile& f : {CompactSorted(), CompactUnsorted(2)}) {
    std::set<std::size_t> cuts = {f.image.bytes.size()};
    for (const PlacedBlock& b : f.blocks)
      for (std::size_t n = b.offset; n < b.offset + kHeadBytes && n < f.image.bytes.size(); ++n) cuts.insert(n);
    for (std::size_t n : cuts) {
      MdfImage cut;
      cut.bytes.assign(f.image.bytes.begin(), f.image.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      auto r = ReadImage(cut, "cut.mdf");
      EXPECT_TRUE(kReportable.count(r->error.code)) << n << ": " << r->error.code;
      EXPECT_EQ(r->ok, r->error.code == 0) << n;
      ExpectWalkable(*r, "cut at " + std::to_string(n));
    }
  }
  ExpectNextReadWorks("cut files");
}

TEST(HostileInput, GroupOfNoRecordsLeavesNoBufferBehind) {
  // The host's release frees nothing at a count of 0: there must be nothing to free.
  auto r = ReadImage(CompactSorted(0).image, "empty.mdf");
  ASSERT_TRUE(r->ok) << r->error.code;
  ASSERT_EQ(r->data.timeVectorCount, 1);
  EXPECT_EQ(r->data.timeVectors[0].samples.value.vt, VT_BYREF | VT_R8);
  EXPECT_EQ(qxfw::VariantByRef(r->data.timeVectors[0].samples.value), nullptr);
  for (int s = 0; s < r->data.signalCount; ++s) {
    const MDFSampleArray& a = r->data.signals[s].samples;
    EXPECT_EQ(a.sampleCount, 0) << s;
    EXPECT_EQ(a.sampleBuffer, nullptr) << s;
    if (a.value.vt & VT_BYREF) {
      EXPECT_EQ(qxfw::VariantByRef(a.value), nullptr) << s;
    }
  }
}

TEST(HostileInput, VanishedFileGivesOpenStatusAndNextCallWorks) {
  const auto path = TempFile("vanished.mdf");
  CompactSorted().image.Save(path);
  std::filesystem::remove(path);
  ReadResult r;
  r.ok = QXCMDFAccess::Read(PathOf(path), &r.data, &r.error);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.code, 257);
  EXPECT_EQ(r.Message(), "");
  ExpectNextReadWorks("a vanished file");
}

TEST(HostileInput, FileReplacedByAShorterOneBetweenReads) {
  // The file object keeps nothing of an earlier file: the short file is read as itself.
  const auto path = TempFile("shrinks.mdf");
  const CompactFile f = CompactSorted();
  f.image.Save(path);
  ReadResult whole;
  ASSERT_TRUE(QXCMDFAccess::Read(PathOf(path), &whole.data, &whole.error));
  MdfImage cut;
  cut.bytes.assign(f.image.bytes.begin(), f.image.bytes.begin() + static_cast<std::ptrdiff_t>(f.First(BlockKind::Records)));
  cut.Save(path);
  ReadResult shrunk;
  EXPECT_FALSE(QXCMDFAccess::Read(PathOf(path), &shrunk.data, &shrunk.error));
  EXPECT_EQ(shrunk.error.code, 1541);
  std::filesystem::remove(path);
}

TEST(HostileInput, WrittenChannelsTooWideToReadAreRefusedByRead) {
  // Write stores the bits it is given: integer channels over 32 bits and real channels over 64
  // are written, and Read refuses them by its own rules.
  struct Case {
    VARTYPE vt;
    std::uint16_t bits;
    std::int32_t code;
  } const cases[] = {{VT_I8, 64, 2055}, {VT_UI1, 33, 2055}, {VT_I4, 40, 2055}, {VT_R8, 72, 2056}};
  for (const Case& c : cases) {
    Structure st(1, 1);
    SetSamples<double>(st.data.timeVectors[0].samples, VT_R8, {0.0, 1.0});
    SetSamples<double>(st.data.signals[0].samples, c.vt, {1, 2});
    st.data.signals[0].bitCount = c.bits;
    const WriteOutcome out = WriteStructure(st.data, "too-wide.mdf");
    ASSERT_TRUE(out.ok) << c.bits;
    auto back = ReadBytes(out.bytes);
    EXPECT_FALSE(back->ok) << c.bits;
    EXPECT_EQ(back->error.code, c.code) << c.bits;
    EXPECT_EQ(back->Message(), "CN 1, CG 0, DG 0") << c.bits;
  }
}

TEST(HostileInput, RecordsOfNoBytesNeedNoRoomInTheFile) {
  // A time channel of 0 bits gives records of 0 bytes: the data section is empty, and the
  // file still holds all of its records.
  Structure st(1, 0);
  SetSamples<double>(st.data.timeVectors[0].samples, VT_I4, {5, 6});
  st.data.timeVectors[0].bitCount = 0;
  const WriteOutcome out = WriteStructure(st.data, "no-bytes.mdf");
  ASSERT_TRUE(out.ok);
  auto back = ReadBytes(out.bytes);
  ASSERT_TRUE(back->ok) << back->error.code << " " << back->Message();
  ASSERT_EQ(back->data.timeVectors[0].samples.sampleCount, 2);
  EXPECT_EQ(SampleAt<std::int8_t>(back->data.timeVectors[0].samples, 1), 0);
}

TEST(HostileInput, ChannelOfNoBitsAtTheEndOfTheRecord) {
  // The 0-bit signal starts where the 8-byte record ends: nothing is written for it.
  Structure st(1, 1);
  SetSamples<double>(st.data.timeVectors[0].samples, VT_R8, {0.5, 1.5});
  SetSamples<double>(st.data.signals[0].samples, VT_UI1, {7, 9});
  st.data.signals[0].bitCount = 0;
  const WriteOutcome out = WriteStructure(st.data, "no-bits.mdf");
  ASSERT_TRUE(out.ok);
  auto back = ReadBytes(out.bytes);
  ASSERT_TRUE(back->ok) << back->error.code;
  EXPECT_EQ(SampleAt<double>(back->data.timeVectors[0].samples, 1), 1.5);
  EXPECT_EQ(SampleAt<std::uint8_t>(back->data.signals[0].samples, 1), 0);
}

TEST(HostileInput, WriteFailuresLeaveTheLibraryUsable) {
  Structure st(1, 1);
  SetSamples<double>(st.data.timeVectors[0].samples, VT_R8, {0.0, 1.0});
  SetSamples<double>(st.data.signals[0].samples, VT_UI1, {1, 2});
  st.data.signals[0].bitCount = 8;

  const auto dir = TempFile("no-such-folder");
  std::filesystem::remove_all(dir);
  QXTStructMDFError error;
  EXPECT_FALSE(QXCMDFAccess::Write(PathOf(dir / "x.mdf"), &st.data, &error));
  EXPECT_EQ(error.code, 258);
  EXPECT_FALSE(std::filesystem::exists(dir));

  const WriteOutcome next = WriteStructure(st.data, "after-failure.mdf");
  ASSERT_TRUE(next.ok);
  auto back = ReadBytes(next.bytes);
  ASSERT_TRUE(back->ok);
  EXPECT_EQ(SampleAt<std::uint8_t>(back->data.signals[0].samples, 1), 2);
}

#if defined(__linux__)
namespace {
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
}  // namespace

TEST(HostileInput, WriteToAFullDeviceThrowsAndLeaksNoHandle) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Structure st(1, 1);
  SetSamples<double>(st.data.timeVectors[0].samples, VT_R8, {0.0, 1.0});
  SetSamples<double>(st.data.signals[0].samples, VT_UI1, {1, 2});
  st.data.signals[0].bitCount = 8;
  const std::size_t before = OpenDescriptors();
  for (int round = 0; round < 3; ++round) {
    QXTStructMDFError error;
    EXPECT_THROW(QXCMDFAccess::Write(qxfw::WString(u"/dev/full"), &st.data, &error), qxfw::FileException) << round;
    EXPECT_EQ(OpenDescriptors(), before) << round;
  }
  const WriteOutcome next = WriteStructure(st.data, "after-full.mdf");
  ASSERT_TRUE(next.ok);
  EXPECT_TRUE(ReadBytes(next.bytes)->ok);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(HostileInput, FailedReadsLeakNoHandle) {
  const std::size_t before = OpenDescriptors();
  for (const HostileCase& c : HostileCases()) ReadImage(c.image, "hostile.mdf");
  EXPECT_EQ(OpenDescriptors(), before);
}
#endif
