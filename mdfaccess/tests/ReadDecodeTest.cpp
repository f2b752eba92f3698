// Value extraction and the two record decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ReadHelpers.h"
#include "qxfw/CodePage.h"

using namespace mdftest;
using Cn = MdfImage::Cn;

namespace {
Cn Chan(std::uint16_t dataType, std::uint16_t firstBit, std::uint16_t bits, std::uint16_t type = 0) {
  Cn c;
  c.dataType = dataType;
  c.firstBit = firstBit;
  c.bits = bits;
  c.type = type;
  return c;
}
}  // namespace

TEST(ReadDecode, IntegerExtractionShiftMaskSign) {
  // One 8-byte record per row; each channel reads its own bytes.
  struct Case {
    const char* what;
    Cn channel;
    std::vector<unsigned char> record;
    VARTYPE element;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"unsigned 12 bits at bit 4", Chan(0, 4, 12), {0x3C, 0xA5}, VT_UI2, 2643},
      {"signed 8 bits 0xFF", Chan(1, 0, 8), {0xFF}, VT_I1, -1},
      {"signed 12 bits 0x800", Chan(1, 0, 12), {0x00, 0x08}, VT_I2, -2048},
      {"signed 1 bit", Chan(1, 3, 1), {0x08}, VT_I1, 1},
      {"signed 32 bits", Chan(1, 0, 32), {0x01, 0x00, 0x00, 0x80}, VT_I4, std::int32_t(0x80000001)},
      {"unsigned 32 bits", Chan(0, 8, 32), {0, 0xFE, 0xFF, 0xFF, 0xFF}, VT_UI4, 0xFFFFFFFE},
      {"unsigned 3 bits, high bits set", Chan(0, 1, 3), {0xFF}, VT_UI1, 7},
      // Bits that cross into a third byte are read whole (12 bits at bit 14 cover bytes 1..3).
      {"unsigned 12 bits at bit 14", Chan(0, 14, 12), {0x00, 0xC0, 0xFF, 0x02}, VT_UI2, 0xBFF},
      {"signed 12 bits at bit 14", Chan(1, 14, 12), {0x00, 0x00, 0x00, 0x02}, VT_I2, -2048},
      {"unsigned 16 bits at bit 7 over 3 bytes", Chan(0, 7, 16), {0x80, 0xFF, 0x7F}, VT_UI2, 0xFFFF},
      {"signed 16 bits LE", Chan(1, 16, 16), {0, 0, 0x34, 0x82}, VT_I2, std::int16_t(0x8234)},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> rec(8, 0);
    std::copy(c.record.begin(), c.record.end(), rec.begin());
    auto r = ReadImage(SortedFile({c.channel}, 8, 1, rec));
    ASSERT_TRUE(r->ok) << c.what << " " << r->error.code;
    ASSERT_EQ(r->data.signalCount, 1) << c.what;
    const MDFSampleArray& s = r->data.signals[0].samples;
    ASSERT_EQ(s.sampleCount, 1) << c.what;
    std::int64_t got = 0;
    switch (s.value.vt & ~VT_BYREF) {
      case VT_UI1: got = SampleAt<std::uint8_t>(s, 0); break;
      case VT_UI2: got = SampleAt<std::uint16_t>(s, 0); break;
      case VT_UI4: got = SampleAt<std::uint32_t>(s, 0); break;
      case VT_I1: got = SampleAt<std::int8_t>(s, 0); break;
      case VT_I2: got = SampleAt<std::int16_t>(s, 0); break;
      case VT_I4: got = SampleAt<std::int32_t>(s, 0); break;
      default: FAIL() << c.what << " element type " << s.value.vt;
    }
    EXPECT_EQ(s.value.vt, VT_BYREF | c.element) << c.what;
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(ReadDecode, RealsAndStrings) {
  std::vector<unsigned char> rec(24, 0);
  const float f = 1.5f;
  const double d = -2.25;
  std::memcpy(rec.data(), &f, 4);
  std::memcpy(rec.data() + 4, &d, 8);
  const char text[8] = {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G'};
  std::memcpy(rec.data() + 12, text, 8);
  rec[20] = 0xE9;  // one byte of code page 1252
  rec[22] = 'X';
  rec[23] = 'Y';
  auto r = ReadImage(SortedFile({Chan(2, 0, 32), Chan(3, 32, 64), Chan(2, 96, 16), Chan(3, 96, 48), Chan(7, 96, 64),
                                 Chan(7, 160, 8), Chan(7, 176, 24)},
                                24, 1, rec));
  ASSERT_TRUE(r->ok) << r->error.code;
  const MDFSignal* s = r->data.signals;
  EXPECT_EQ(s[0].samples.value.vt, VT_BYREF | VT_R4);
  EXPECT_EQ(SampleAt<float>(s[0].samples, 0), 1.5f);
  EXPECT_EQ(s[1].samples.value.vt, VT_BYREF | VT_R8);
  EXPECT_EQ(SampleAt<double>(s[1].samples, 0), -2.25);
  // Odd float widths give -1.0 in the element type the bits select.
  EXPECT_EQ(s[2].samples.value.vt, VT_BYREF | VT_R4);
  EXPECT_EQ(SampleAt<float>(s[2].samples, 0), -1.0f);
  EXPECT_EQ(s[3].samples.value.vt, VT_BYREF | VT_R8);
  EXPECT_EQ(SampleAt<double>(s[3].samples, 0), -1.0);
  EXPECT_EQ(s[4].samples.value.vt, VT_BYREF | VT_BSTR);
  EXPECT_EQ(TextSampleAt(s[4].samples, 0), "AB");
  EXPECT_EQ(TextSampleAt(s[5].samples, 0), "\xC3\xA9");
  // A string that runs past the record end is cut there.
  EXPECT_EQ(TextSampleAt(s[6].samples, 0), "XY");
}

TEST(ReadDecode, ChannelBeyondRecordReadsMissingBytesAsZero) {
  // Record of 2 bytes; a 32-bit channel at byte 1 and one entirely past the record.
  auto r = ReadImage(SortedFile({Chan(0, 8, 32), Chan(0, 40, 8), Chan(2, 8, 32)}, 2, 2, {0x11, 0x22, 0x33, 0x44}));
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(SampleAt<std::uint32_t>(r->data.signals[0].samples, 0), 0x22u);
  EXPECT_EQ(SampleAt<std::uint32_t>(r->data.signals[0].samples, 1), 0x44u);
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.signals[1].samples, 1), 0u);
  float expect;
  const unsigned char bytes[4] = {0x44, 0, 0, 0};
  std::memcpy(&expect, bytes, 4);
  EXPECT_EQ(SampleAt<float>(r->data.signals[2].samples, 1), expect);
}

TEST(ReadDecode, SortedManyRecordsAndShortLastRecordRepeatsPrevious) {
  // 3-byte records; the file ends one byte into the last record.
  std::vector<unsigned char> data;
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    data.push_back(static_cast<unsigned char>(i));
    data.push_back(static_cast<unsigned char>(i >> 8));
    data.push_back(static_cast<unsigned char>(i * 3));
  }
  data.resize(data.size() - 2);
  Cn time = Chan(0, 0, 16, 1);
  auto r = ReadImage(SortedFile({time, Chan(0, 16, 8)}, 3, n, data));
  ASSERT_TRUE(r->ok) << r->error.code;
  ASSERT_EQ(r->data.timeVectorCount, 1);
  const MDFSampleArray& t = r->data.timeVectors[0].samples;
  ASSERT_EQ(t.sampleCount, n);
  EXPECT_EQ(SampleAt<std::uint16_t>(t, 1234), 1234);
  // Last record: byte 0 read (low byte of 4999 = 0x87), byte 1 and 2 kept from record 4998.
  EXPECT_EQ(SampleAt<std::uint16_t>(t, n - 1), (4998 & 0xFF00) | (4999 & 0xFF));
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.signals[0].samples, n - 1), static_cast<std::uint8_t>(4998 * 3));
}

TEST(ReadDecode, LargeSortedGroupDecodesEveryRecordWhereverItsRangeStarts) {
  // Megabytes of 8-byte records: enough that the records are decoded in ranges, on several
  // threads where the machine has the cores. Every record must come back, in its place, the
  // last one cut short completed from the one before it.
  constexpr std::uint32_t n = 600000;
  auto value = [](std::uint32_t i) { return std::uint64_t{i} | std::uint64_t{i * 7u & 0xFFFF} << 32 | std::uint64_t{i & 0xFFF} << 48 | std::uint64_t{i % 16} << 60; };
  std::vector<unsigned char> data(std::size_t{n} * 8);
  for (std::uint32_t i = 0; i < n; ++i)
    for (unsigned b = 0; b < 8; ++b) data[std::size_t{i} * 8 + b] = static_cast<unsigned char>(value(i) >> (8 * b));
  data.resize(data.size() - 3);  // the last record ends after 5 of its bytes
  const std::vector<Cn> channels = {Chan(0, 0, 32, 1), Chan(0, 32, 16), Chan(0, 48, 12), Chan(1, 60, 4)};
  struct Case {
    std::uint32_t declared;
    bool ok;
  };
  for (const Case c : {Case{n, true}, Case{n + 5000, false}}) {
    SCOPED_TRACE(c.declared);
    auto r = ReadImage(SortedFile(channels, 8, c.declared, data));
    EXPECT_EQ(r->ok, c.ok);
    EXPECT_EQ(r->error.code, c.ok ? 0 : 1541);
    ASSERT_EQ(r->data.timeVectorCount, 1);
    ASSERT_EQ(r->data.signalCount, 3);
    const MDFSampleArray& t = r->data.timeVectors[0].samples;
    const MDFSampleArray& u16 = r->data.signals[0].samples;
    const MDFSampleArray& u12 = r->data.signals[1].samples;
    const MDFSampleArray& s4 = r->data.signals[2].samples;
    for (const MDFSampleArray* a : {&u16, &u12, &s4}) ASSERT_EQ(a->sampleCount, static_cast<int>(n));
    ASSERT_EQ(t.sampleCount, static_cast<int>(n));
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      const auto k = static_cast<int>(i);
      ASSERT_EQ(SampleAt<std::uint32_t>(t, k), i) << i;
      ASSERT_EQ(SampleAt<std::uint16_t>(u16, k), i * 7u & 0xFFFF) << i;
      ASSERT_EQ(SampleAt<std::uint16_t>(u12, k), i & 0xFFF) << i;
      ASSERT_EQ(SampleAt<std::int8_t>(s4, k), static_cast<std::int8_t>(i % 16 < 8 ? i % 16 : i % 16 - 16)) << i;
    }
    // Bytes 0..4 of the last record are its own, 5..7 those of the record before.
    const std::uint64_t last = (value(n - 1) & 0xFFFFFFFFFFull) | (value(n - 2) & ~0xFFFFFFFFFFull);
    EXPECT_EQ(SampleAt<std::uint32_t>(t, n - 1), static_cast<std::uint32_t>(last));
    EXPECT_EQ(SampleAt<std::uint16_t>(u16, n - 1), static_cast<std::uint16_t>(last >> 32));
    EXPECT_EQ(SampleAt<std::uint16_t>(u12, n - 1), (last >> 48) & 0xFFF);
  }
}

TEST(ReadDecode, LargeGroupOfTextsGivesEveryTextInTheCallersCodePage) {
  // Megabytes of records with a text field: decoded in ranges on several threads where the
  // machine has the cores, each text converted in the code page of the thread that reads.
  // Where the framework lets a thread choose its page, this one takes UTF-8, so that a range
  // converted in any other page shows.
  struct Restore {
    qxfw::ThreadCodePageState before = qxfw::CaptureThreadCodePage();
    ~Restore() { qxfw::AdoptThreadCodePage(before); }
  } restore;
  const bool utf8 = qxfw::SetThreadAnsiCodePage(65001);
  constexpr std::uint32_t n = 200000;
  auto text = [](std::uint32_t i) { return "r" + std::to_string(i) + "\xC3\xA9" + std::string(i % 5, 'x'); };
  std::vector<unsigned char> data(std::size_t{n} * 24);
  for (std::uint32_t i = 0; i < n; ++i) {
    unsigned char* rec = data.data() + std::size_t{i} * 24;
    std::memcpy(rec, &i, 4);
    const std::string t = text(i);
    std::memcpy(rec + 4, t.data(), t.size());
  }
  auto r = ReadImage(SortedFile({Chan(0, 0, 32, 1), Chan(7, 32, 160)}, 24, n, data));
  ASSERT_TRUE(r->ok) << r->error.code;
  const MDFSampleArray& texts = r->data.signals[0].samples;
  ASSERT_EQ(texts.value.vt, VT_BYREF | VT_BSTR);
  ASSERT_EQ(texts.sampleCount, static_cast<int>(n));
  for (std::uint32_t i = 0; i < n; ++i)
    ASSERT_EQ(TextSampleAt(texts, static_cast<int>(i)), qxfw::ToUtf8(qxfw::AnsiToWide(text(i)))) << i;
  if (utf8) {
    EXPECT_EQ(TextSampleAt(texts, n - 1), text(n - 1));
  }
}

namespace {
// One unsorted data group with two channel groups (record IDs 1 and 2; 3 and 2 records).
// Group 1: 2-byte records, one 16-bit channel; group 2: 1-byte records, one 8-bit channel.
MdfImage UnsortedFile(std::uint16_t recordIds, const std::vector<unsigned char>& data, std::uint32_t records1 = 3,
                      std::uint32_t records2 = 2) {
  MdfImage m;
  m.Id().Hd(kDg, 1).Dg(kDg, 0, kCg, kData, 2, recordIds);
  m.Cg(kCg, kCg + 30, 1000, 1, 2, records1, 1).Cg(kCg + 30, 0, 1300, 1, 1, records2, 2);
  m.Channel(1000, Chan(0, 0, 16)).Channel(1300, Chan(0, 0, 8));
  m.Ensure(kData);
  m.bytes.insert(m.bytes.end(), data.begin(), data.end());
  return m;
}
}  // namespace

TEST(ReadDecode, UnsortedInterleavedStopsWhenComplete) {
  // Records in any order; bytes after the fifth record are never read (here garbage IDs).
  auto r = ReadImage(UnsortedFile(1, {2, 0xA0, 1, 0x01, 0x10, 1, 0x02, 0x20, 2, 0xA1, 1, 0x03, 0x30, 9, 9, 9}));
  ASSERT_TRUE(r->ok) << r->error.code << " " << r->Message();
  ASSERT_EQ(r->data.signalCount, 2);
  const MDFSampleArray& a = r->data.signals[0].samples;
  const MDFSampleArray& b = r->data.signals[1].samples;
  ASSERT_EQ(a.sampleCount, 3);
  ASSERT_EQ(b.sampleCount, 2);
  EXPECT_EQ(SampleAt<std::uint16_t>(a, 0), 0x1001);
  EXPECT_EQ(SampleAt<std::uint16_t>(a, 2), 0x3003);
  EXPECT_EQ(SampleAt<std::uint8_t>(b, 0), 0xA0);
  EXPECT_EQ(SampleAt<std::uint8_t>(b, 1), 0xA1);
  // Neither channel group has a time channel: no signal points at a time vector.
  EXPECT_EQ(r->data.timeVectorCount, 0);
  EXPECT_EQ(r->data.signals[0].timeVectorIndex, -1);
  EXPECT_EQ(r->data.signals[1].timeVectorIndex, -1);
}

TEST(ReadDecode, UnsortedTwoRecordIdsAndSurplusRecordSkippedWhole) {
  // With two record IDs each record carries a trailing copy of its ID. Group 2 gets a third
  // record, which is skipped whole: the next record decodes where it stands.
  auto r = ReadImage(UnsortedFile(2, {2, 0xA0, 2, 2, 0xA1, 2, 2, 0xEE, 2, 1, 0x01, 0x10, 1, 1, 0x02, 0x20, 1, 1, 0x03,
                                      0x30, 1}));
  ASSERT_TRUE(r->ok) << r->error.code << " " << r->Message();
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.signals[1].samples, 1), 0xA1);
  EXPECT_EQ(SampleAt<std::uint16_t>(r->data.signals[0].samples, 0), 0x1001);
  EXPECT_EQ(SampleAt<std::uint16_t>(r->data.signals[0].samples, 2), 0x3003);
  EXPECT_EQ(r->error.code, 0);  // 1540 is never reported
}

TEST(ReadDecode, UnsortedFailures) {
  struct Case {
    const char* what;
    std::vector<unsigned char> data;
    std::uint32_t records2;
    bool ok;
  };
  const Case cases[] = {
      {"record ID 7 of no group", {1, 0x01, 0x10, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, false},
      {"data ends before group 2 is complete", {1, 1, 1, 1, 2, 2, 1, 3, 3, 2, 5}, 2, false},
      {"group declared with 0 records is complete from the start", {1, 1, 1, 1, 2, 2, 1, 3, 3}, 0, true},
  };
  for (const Case& c : cases) {
    auto r = ReadImage(UnsortedFile(1, c.data, 3, c.records2));
    EXPECT_EQ(r->ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(r->error.code, 1541) << c.what;
      EXPECT_EQ(r->Message(), "DG 0") << c.what;
    } else {
      EXPECT_EQ(r->data.signals[1].samples.sampleCount, 0) << c.what;
    }
  }
}

TEST(ReadDecode, FourRecordIdsSkipsTheGroup) {
  auto r = ReadImage(UnsortedFile(4, {1, 0xFF, 0xFF}));
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->data.signals[0].samples.sampleCount, 3);
  EXPECT_EQ(SampleAt<std::uint16_t>(r->data.signals[0].samples, 0), 0);
}

TEST(ReadDecode, ColumnPathMatchesReferencePathOverGeneratedRecords) {
  // Sorted groups decode through the column path, unsorted ones (one group) through the
  // per-record path: the same bytes must give the same values for every channel layout.
  std::vector<Cn> channels;
  for (std::uint16_t dt : {0, 1, 2, 3, 7})
    for (std::uint16_t bits : {1, 3, 8, 12, 16, 24, 32, 64})
      for (std::uint16_t bit : {0, 5, 8, 13, 40}) {
        if ((dt <= 1 && bits > 32) || channels.size() >= 60) continue;
        channels.push_back(Chan(dt, static_cast<std::uint16_t>(bit + 3 * channels.size() % 7), bits));
      }
  const std::uint16_t size = 12;
  const std::uint32_t records = 300;
  std::vector<unsigned char> sorted, unsorted;
  std::uint32_t x = 12345;
  for (std::uint32_t i = 0; i < records; ++i) {
    unsorted.push_back(1);
    for (int b = 0; b < size; ++b) {
      x = x * 1103515245u + 12345u;
      sorted.push_back(static_cast<unsigned char>(x >> 16));
      unsorted.push_back(sorted.back());
    }
  }
  MdfImage u = SortedFile(channels, size, records, unsorted);
  u.Dg(kDg, 0, kCg, static_cast<std::uint32_t>(DataOffset(channels.size())), 1, 1).U16(kCg + 16, 1);
  auto a = ReadImage(SortedFile(channels, size, records, sorted), "sorted.mdf");
  auto b = ReadImage(u, "unsorted.mdf");
  ASSERT_TRUE(a->ok) << a->error.code;
  ASSERT_TRUE(b->ok) << b->error.code;
  ASSERT_EQ(a->data.signalCount, b->data.signalCount);
  for (int s = 0; s < a->data.signalCount; ++s) {
    const MDFSampleArray& x1 = a->data.signals[s].samples;
    const MDFSampleArray& x2 = b->data.signals[s].samples;
    ASSERT_EQ(x1.value.vt, x2.value.vt) << s;
    for (std::uint32_t i = 0; i < records; ++i) {
      if (x1.value.vt == (VT_BYREF | VT_BSTR)) {
        ASSERT_EQ(TextSampleAt(x1, static_cast<int>(i)), TextSampleAt(x2, static_cast<int>(i))) << s;
      } else {
        const std::size_t w = ElementWidth(x1.value.vt);
        ASSERT_EQ(0, std::memcmp(static_cast<const char*>(x1.value.byref) + w * i, static_cast<const char*>(x2.value.byref) + w * i, w))
            << "signal " << s << " record " << i;
      }
    }
  }
}
