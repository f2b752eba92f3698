// The read driver: passes, mapping, failures with their codes and location texts.
#include <gtest/gtest.h>

#include <functional>

#include "ReadHelpers.h"

using namespace mdftest;
using Cn = MdfImage::Cn;

namespace {

constexpr std::size_t kCn1 = 640, kCc0 = 2000, kCc1 = 2100;

// A complete version 3.30 file: file comment, program data, one data group with a time
// channel and one signal with long name, display name, comment and a linear conversion.
MdfImage RichFile() {
  MdfImage m;
  m.Id(330).Hd(kDg, 1, 1100, 1200);
  m.Tx(1100, "File comment  \r\n").Tx(1200, "prog", "PR");
  m.Dg(kDg, 0, kCg, kData, 1).Cg(kCg, 0, kCn, 2, 9, 2, 0, 1300).Tx(1300, "Raster1\\\\Device");
  Cn time;
  time.type = 1, time.dataType = 3, time.bits = 64, time.next = kCn1, time.conversion = kCc0, time.name = "t";
  Cn sig;
  sig.dataType = 0, sig.bits = 8, sig.firstBit = 64, sig.conversion = kCc1, sig.name = "Speed   ";
  sig.description = "Engine speed  ", sig.longName = 1400, sig.displayName = 1500, sig.comment = 1600, sig.rate = 0.01;
  m.Channel(kCn, time).Channel(kCn1, sig);
  m.Tx(1400, "Long name").Tx(1500, "Disp").Tx(1600, "Comment $Displayname:x$ ");
  m.Cc(kCc0, 65535, 0, 46, "s");
  m.Cc(kCc1, 0, 2, 62, "rpm   ").Real(kCc1 + 46, 1.5).Real(kCc1 + 54, 0.25).U16(kCc1 + 4, 1).Real(kCc1 + 6, -5).Real(kCc1 + 14, 500);
  m.Ensure(kData);
  m.Real(kData, 0.5).Int(kData + 8, 7, 1).Real(kData + 9, 1.0).Int(kData + 17, 200, 1);
  return m;
}

}  // namespace

TEST(ReadDriver, RichFileMapsEveryField) {
  auto r = ReadImage(RichFile());
  ASSERT_TRUE(r->ok) << r->error.code << " " << r->Message();
  const QXTStructMDFData& d = r->data;
  EXPECT_EQ(d.versionMajor, 3);
  EXPECT_EQ(d.versionMinor, 3);
  EXPECT_EQ(U8(d.date), "11:12:2026");
  EXPECT_EQ(U8(d.time), "10:20:30");
  EXPECT_EQ(U8(d.author), "Author");
  EXPECT_EQ(U8(d.subject), "Subj");
  EXPECT_EQ(U8(d.fileComment), "File comment");
  EXPECT_EQ(U8(d.programData), "prog");
  ASSERT_EQ(d.signalCount, 1);
  ASSERT_EQ(d.timeVectorCount, 1);
  ASSERT_EQ(d.channelCount, 2);
  const MDFSignal& s = d.signals[0];
  EXPECT_EQ(U8(s.name), "Speed");
  EXPECT_EQ(U8(s.description), "Engine speed");
  EXPECT_EQ(U8(s.longName), "Long name");
  // A 228-byte CN takes its display name from the link and keeps its comment whole.
  EXPECT_EQ(U8(s.displayName), "Disp");
  EXPECT_EQ(U8(s.comment), "Comment $Displayname:x$");
  EXPECT_EQ(U8(s.unit), "rpm");
  EXPECT_EQ(s.rangeValid, 1);
  EXPECT_EQ(s.minValue, -5);
  EXPECT_EQ(s.maxValue, 500);
  EXPECT_EQ(s.sampleRate, 0.01);
  EXPECT_EQ(s.bitCount, 8);
  EXPECT_EQ(s.timeVectorIndex, 0);
  EXPECT_EQ(s.channelIndex, 1);
  EXPECT_EQ(SampleAt<std::uint8_t>(s.samples, 1), 200);
  const MDFTimeVector& t = d.timeVectors[0];
  EXPECT_EQ(t.channelIndex, 0);
  EXPECT_EQ(U8(t.unit), "s");
  EXPECT_EQ(U8(t.groupCommentPart1), "Raster1");
  EXPECT_EQ(U8(t.groupCommentPart2), "Device");
  EXPECT_EQ(SampleAt<double>(t.samples, 1), 1.0);
  EXPECT_EQ(d.channels[0].conversionKind, Identity);
  EXPECT_EQ(d.channels[1].conversionKind, Linear);
  EXPECT_TRUE(d.channels[1].rangeValid);
  EXPECT_EQ(d.channels[1].parameters[0], 1.5);
  EXPECT_EQ(d.channels[1].parameters[1], 0.25);
}

TEST(ReadDriver, FailuresCarryTheirCodeAndLocation) {
  struct Case {
    const char* what;
    std::function<void(MdfImage&)> breakIt;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"not MDF", [](MdfImage& m) { m.Text(0, "MDX"); }, 513, ""},
      {"no HD", [](MdfImage& m) { m.Text(64, "HX"); }, 769, ""},
      {"file comment not TX", [](MdfImage& m) { m.U32(72, kDg); }, 1281, ""},
      {"program not PR", [](MdfImage& m) { m.U32(76, 1100); }, 1025, ""},
      {"not DG", [](MdfImage& m) { m.Text(kDg, "DX"); }, 1537, "DG 0"},
      {"two groups, no record IDs", [](MdfImage& m) { m.U16(kDg + 20, 2); }, 1539, "DG 0"},
      {"not CG", [](MdfImage& m) { m.Text(kCg, "cg"); }, 1793, "CG 0, DG 0"},
      {"CG comment not TX", [](MdfImage& m) { m.U32(kCg + 12, kDg); }, 1795, "CG 0, DG 0"},
      {"not CN", [](MdfImage& m) { m.Text(kCn1, "CX"); }, 2049, "CN 1, CG 0, DG 0"},
      {"channel chain too short", [](MdfImage& m) { m.U16(kCg + 18, 3); }, 2049, "CN 2, CG 0, DG 0"},
      {"long name not TX", [](MdfImage& m) { m.U32(kCn1 + 218, kDg); }, 2050, "CN 1, CG 0, DG 0"},
      {"comment not TX", [](MdfImage& m) { m.U32(kCn1 + 20, kDg); }, 2051, "CN 1, CG 0, DG 0"},
      {"display name not TX", [](MdfImage& m) { m.U32(kCn1 + 222, kDg); }, 2052, "CN 1, CG 0, DG 0"},
      {"40-bit integer", [](MdfImage& m) { m.U16(kCn1 + 188, 40); }, 2055, "CN 1, CG 0, DG 0"},
      {"72-bit float", [](MdfImage& m) { m.U16(kCn1 + 188, 72).U16(kCn1 + 190, 2); }, 2056, "CN 1, CG 0, DG 0"},
      {"polynomial conversion", [](MdfImage& m) { m.U16(kCc1 + 42, 6); }, 2307, "CN 1, CG 0, DG 0"},
      {"text range entry not TX",
       [](MdfImage& m) { m.U16(kCc1 + 42, 12).U16(kCc1 + 44, 1).U32(kCc1 + 46 + 16, kDg); }, 2306, "CN 1, CG 0, DG 0"},
  };
  for (const Case& c : cases) {
    MdfImage m = RichFile();
    c.breakIt(m);
    auto r = ReadImage(m);
    EXPECT_FALSE(r->ok) << c.what;
    EXPECT_EQ(r->error.code, c.code) << c.what;
    EXPECT_EQ(r->Message(), c.message) << c.what;
    // Header texts are copied only on success.
    EXPECT_TRUE(r->data.author.IsEmpty()) << c.what;
  }
}

TEST(ReadDriver, OpenFailureAndMessageHandling) {
  QXTStructMDFData data;
  QXTStructMDFError error;
  error.code = 99;
  error.message = u"left by the caller";
  const qxfw::WString missing(TempFile("does-not-exist.mdf").u16string());
  EXPECT_FALSE(QXCMDFAccess::Read(missing, &data, &error));
  EXPECT_EQ(error.code, 257);
  EXPECT_EQ(error.path, missing);
  EXPECT_TRUE(error.message.IsEmpty());
  // A successful read keeps the caller's message.
  error.message = u"kept";
  const auto path = TempFile("ok.mdf");
  RichFile().Save(path);
  EXPECT_TRUE(QXCMDFAccess::Read(PathOf(path), &data, &error));
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(U8(error.message), "kept");
  data.ReleaseArrays();
  std::filesystem::remove(path);
}

TEST(ReadDriver, ShortDataGroupChainIsReportedAndReadOn) {
  MdfImage m = RichFile();
  m.U16(64 + 16, 3);
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->error.code, 1542);
  EXPECT_EQ(r->Message(), "Number Of DG present in File:3 ; Number of DG read successfully: 1");
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.signals[0].samples, 0), 7);
}

TEST(ReadDriver, NoDataGroupsGivesEmptyArrays) {
  MdfImage m;
  m.Id(300).Hd(0, 0);
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->data.signalCount + r->data.timeVectorCount + r->data.channelCount, 0);
  EXPECT_EQ(r->data.versionMajor, 3);
  EXPECT_EQ(r->data.versionMinor, 0);
}

TEST(ReadDriver, DisplayNameFromCommentBySize) {
  struct Case {
    std::uint16_t size;
    const char* comment;
    const char* display;
    const char* rest;
  };
  const Case cases[] = {
      {222, "Gain $Displayname: Engine speed $ raw", "Engine speed", "Gain  raw"},
      {218, "  Gain $Displayname: no end  ", "", "Gain $Displayname: no end"},
      {218, "plain", "", "plain"},
      {228, "x $Displayname:y$", "", "x $Displayname:y$"},
      {230, "x $Displayname:y$", "", "x $Displayname:y$"},
  };
  for (const Case& c : cases) {
    MdfImage m = RichFile();
    m.U16(kCn1 + 2, c.size).U32(kCn1 + 222, 0).U32(kCn1 + 218, 0).Tx(1600, c.comment);
    auto r = ReadImage(m);
    ASSERT_TRUE(r->ok) << c.size;
    EXPECT_EQ(U8(r->data.signals[0].displayName), c.display) << c.comment;
    EXPECT_EQ(U8(r->data.signals[0].comment), c.rest) << c.comment;
  }
}

TEST(ReadDriver, ChannelWithoutConversionAndUnsupportedDataType) {
  MdfImage m = RichFile();
  m.U32(kCn1 + 8, 0).U16(kCn1 + 190, 8);  // no CC, byte-array data type
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->error.code, 0);  // 2305 and 2057 are never reported
  const MDFSignal& s = r->data.signals[0];
  EXPECT_EQ(r->data.channels[1].conversionKind, Identity);
  EXPECT_TRUE(s.unit.IsEmpty());
  EXPECT_EQ(s.rangeValid, 0);
  EXPECT_EQ(s.samples.sampleCount, 0);
  EXPECT_EQ(s.samples.value.vt, VT_EMPTY);
}

TEST(ReadDriver, GroupNumbersRunOverDataGroups) {
  // Two data groups of one group each: the second group's signal points at time vector 1.
  MdfImage m = RichFile();
  m.U16(64 + 16, 2).U32(kDg + 4, 3000);
  m.Dg(3000, 0, 3040, kData, 1).Cg(3040, 0, 3100, 2, 9, 2);
  Cn time;
  time.type = 1, time.dataType = 3, time.bits = 64, time.next = 3400;
  Cn sig;
  sig.bits = 8, sig.firstBit = 64;
  m.Channel(3100, time).Channel(3400, sig);
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok) << r->error.code << r->Message();
  ASSERT_EQ(r->data.timeVectorCount, 2);
  EXPECT_EQ(r->data.signals[1].timeVectorIndex, 1);
  EXPECT_EQ(r->data.signals[1].channelIndex, 3);
  EXPECT_EQ(r->data.timeVectors[1].channelIndex, 2);
  // A group without a comment leaves both parts empty.
  EXPECT_TRUE(r->data.timeVectors[1].groupCommentPart1.IsEmpty());
}

TEST(ReadDriver, ConversionTablesAreRead) {
  struct Case {
    std::uint16_t type;
    std::function<void(MdfImage&)> fill;
    std::function<void(const MDFChannelRecord&)> check;
  };
  const Case cases[] = {
      {1, [](MdfImage& m) { m.U16(kCc1 + 44, 2).Real(kCc1 + 46, 0).Real(kCc1 + 54, 10).Real(kCc1 + 62, 1).Real(kCc1 + 70, 20); },
       [](const MDFChannelRecord& c) {
         EXPECT_EQ(c.conversionKind, TableInterpolated);
         ASSERT_EQ(c.tableSize, 2);
         EXPECT_EQ(c.TablePoints()[1].raw, 1);
         EXPECT_EQ(c.TablePoints()[1].phys, 20);
       }},
      {11, [](MdfImage& m) { m.U16(kCc1 + 44, 1).Real(kCc1 + 46, 3).Text(kCc1 + 54, "Off  "); },
       [](const MDFChannelRecord& c) {
         EXPECT_EQ(c.conversionKind, TextTable);
         ASSERT_EQ(c.tableSize, 1);
         EXPECT_EQ(U8(c.TextTableEntries()[0].text), "Off  ");
       }},
      {12, [](MdfImage& m) { m.U16(kCc1 + 44, 2).Real(kCc1 + 46, 0).Real(kCc1 + 54, 5).U32(kCc1 + 62, 2500).Real(kCc1 + 66, 5).Real(kCc1 + 74, 9).U32(kCc1 + 82, 2520).Tx(2500, "low ").Tx(2520, ""); },
       [](const MDFChannelRecord& c) {
         EXPECT_EQ(c.conversionKind, TextRangeTable);
         ASSERT_EQ(c.tableSize, 2);
         EXPECT_EQ(U8(c.TextRangeEntries()[0].text), "low ");
         EXPECT_EQ(c.TextRangeEntries()[1].upper, 9);
         EXPECT_TRUE(c.TextRangeEntries()[1].text.IsEmpty());
       }},
      {10, [](MdfImage& m) { m.Text(kCc1 + 46, "X1*2 "); },
       [](const MDFChannelRecord& c) {
         EXPECT_EQ(c.conversionKind, Formula);
         EXPECT_EQ(U8(c.formula), "X1*2 ");
       }},
      {9, [](MdfImage& m) { for (int i = 0; i < 6; ++i) m.Real(kCc1 + 46 + 8 * i, i + 0.5); },
       [](const MDFChannelRecord& c) {
         EXPECT_EQ(c.conversionKind, Rational);
         EXPECT_EQ(c.parameters[5], 5.5);
       }},
      {2, [](MdfImage& m) { m.U16(kCc1 + 44, 0); },
       [](const MDFChannelRecord& c) {
         EXPECT_EQ(c.conversionKind, TableNoInterpolation);
         EXPECT_EQ(c.tableSize, 0);
       }},
  };
  for (const Case& c : cases) {
    MdfImage m = RichFile();
    m.U16(kCc1 + 42, c.type);
    c.fill(m);
    auto r = ReadImage(m);
    ASSERT_TRUE(r->ok) << c.type << " " << r->error.code;
    c.check(r->data.channels[1]);
  }
}

TEST(ReadDriver, OtherChannelTypesBecomeTimeVectorsOfTheirOwn) {
  MdfImage m = RichFile();
  m.U16(kCn1 + 24, 2);  // channel type 2
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->data.timeVectorCount, 2);
  EXPECT_EQ(SampleAt<double>(r->data.timeVectors[0].samples, 1), 1.0);
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.timeVectors[1].samples, 1), 200);
}
