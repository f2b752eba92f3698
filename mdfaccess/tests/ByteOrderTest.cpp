// Files that other tools write: explicit byte-order data types and blocks cut short by the
// end of the file.
#include <gtest/gtest.h>

#include "ReadHelpers.h"

using namespace mdftest;

namespace {
MdfImage::Cn Chan(std::uint16_t dataType, std::uint16_t firstBit, std::uint16_t bits) {
  MdfImage::Cn c;
  c.dataType = dataType;
  c.firstBit = firstBit;
  c.bits = bits;
  return c;
}

std::int64_t IntegerAt(const MDFSampleArray& s) {
  switch (s.value.vt & ~VT_BYREF) {
    case VT_UI1: return SampleAt<std::uint8_t>(s, 0);
    case VT_UI2: return SampleAt<std::uint16_t>(s, 0);
    case VT_UI4: return SampleAt<std::uint32_t>(s, 0);
    case VT_I1: return SampleAt<std::int8_t>(s, 0);
    case VT_I2: return SampleAt<std::int16_t>(s, 0);
    case VT_I4: return SampleAt<std::int32_t>(s, 0);
    default: return -999;
  }
}
}  // namespace

TEST(ByteOrder, IntegerTypesNineToSixteen) {
  struct Case {
    std::uint16_t dataType, bits, firstBit;
    std::vector<unsigned char> bytes;
    VARTYPE element;
    std::int64_t expected;
  };
  const Case cases[] = {
      {13, 8, 0, {0xFE}, VT_UI1, 254},
      {13, 16, 0, {0x34, 0x12}, VT_UI2, 0x1234},
      {13, 32, 0, {0x78, 0x56, 0x34, 0x12}, VT_UI4, 0x12345678},
      {14, 8, 0, {0x80}, VT_I1, -128},
      {14, 16, 0, {0xFF, 0x7F}, VT_I2, 32767},
      {14, 32, 0, {0x00, 0x00, 0x00, 0x80}, VT_I4, INT32_MIN},
      {9, 8, 0, {0xFE}, VT_UI1, 254},
      {9, 16, 0, {0x12, 0x34}, VT_UI2, 0x1234},
      {9, 32, 0, {0x12, 0x34, 0x56, 0x78}, VT_UI4, 0x12345678},
      {10, 8, 0, {0x7F}, VT_I1, 127},
      {10, 16, 0, {0x80, 0x00}, VT_I2, -32768},
      {10, 32, 0, {0xFF, 0xFF, 0xFF, 0xFE}, VT_I4, -2},
      // A 3-bit field whose unused high bits are set: the value is masked.
      {13, 3, 0, {0xFD}, VT_UI1, 5},
      // Big-endian fields that do not fill their bytes: the bytes they touch, first byte
      // most significant, shifted right by the bit shift and masked.
      {9, 12, 0, {0xAB, 0xCD}, VT_UI2, 0xBCD},
      {9, 12, 4, {0xAB, 0xCD}, VT_UI2, 0xABC},
      {10, 4, 2, {0x20}, VT_I1, -8},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> rec(4, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), rec.begin());
    auto r = ReadImage(SortedFile({Chan(c.dataType, c.firstBit, c.bits)}, 4, 1, rec));
    SCOPED_TRACE(testing::Message() << "type " << c.dataType << " bits " << c.bits << " at " << c.firstBit);
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(r->error.code, 0);  // 2057 stays internal
    EXPECT_EQ(r->data.signals[0].samples.value.vt, VT_BYREF | c.element);
    EXPECT_EQ(IntegerAt(r->data.signals[0].samples), c.expected);
  }
}

TEST(ByteOrder, RealTypesAndWideIntegers) {
  std::vector<unsigned char> rec(32, 0);
  const float f = -1.25f;
  const double d = 3.5e10;
  std::memcpy(rec.data(), &f, 4);
  std::memcpy(rec.data() + 4, &d, 8);
  for (int i = 0; i < 4; ++i) rec[12 + i] = rec[3 - i];
  for (int i = 0; i < 8; ++i) rec[16 + i] = rec[11 - i];
  rec[24] = 0x2A;
  auto r = ReadImage(SortedFile({Chan(15, 0, 32), Chan(16, 32, 64), Chan(11, 96, 32), Chan(12, 128, 64),
                                 Chan(13, 192, 64), Chan(14, 192, 40), Chan(8, 192, 8)},
                                32, 1, rec));
  ASSERT_TRUE(r->ok) << r->error.code;
  const MDFSignal* s = r->data.signals;
  EXPECT_EQ(SampleAt<float>(s[0].samples, 0), f);
  EXPECT_EQ(SampleAt<double>(s[1].samples, 0), d);
  EXPECT_EQ(SampleAt<float>(s[2].samples, 0), f);
  EXPECT_EQ(SampleAt<double>(s[3].samples, 0), d);
  // Integers of explicit byte order wider than 32 bits, and byte arrays, get no storage.
  for (int i = 4; i < 7; ++i) {
    EXPECT_EQ(s[i].samples.sampleCount, 0) << i;
    EXPECT_EQ(s[i].samples.value.vt, VT_EMPTY) << i;
  }
}

TEST(ByteOrder, ShortDataGroupBlockAtTheEndOfTheFile) {
  // Version 3.00: the last block of the file is a 24-byte DG (no reserved field).
  MdfImage m;
  m.Id(300).Hd(700, 1);
  m.Cg(300, 0, 340, 1, 1, 2).Channel(340, Chan(0, 0, 8));
  m.Raw(600, {5, 6});
  m.Text(700, "DG").U16(702, 24).U32(708, 300).U32(716, 600).U16(720, 1).U16(722, 0);
  ASSERT_EQ(m.bytes.size(), 724u);
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok) << r->error.code << " " << r->Message();
  EXPECT_EQ(SampleAt<std::uint8_t>(r->data.signals[0].samples, 1), 6);
}

TEST(ByteOrder, BlocksCutShortReadTheirMissingBytesAsZero) {
  // A CN block whose tail (past the name) lies beyond the end of the file: bits and data
  // type read as 0, the read goes on; a cut identifier fails its check.
  MdfImage m;
  m.Id(300).Hd(300, 1).Dg(300, 0, 340, 0, 1).Cg(340, 0, 400, 1, 0, 0);
  m.Text(400, "CN").U16(402, 228).Text(426, "cut");
  ASSERT_EQ(m.bytes.size(), 429u);
  auto r = ReadImage(m);
  ASSERT_TRUE(r->ok) << r->error.code;
  EXPECT_EQ(U8(r->data.signals[0].name), "cut");
  EXPECT_EQ(r->data.signals[0].bitCount, 0);
  m.bytes.resize(401);
  auto cut = ReadImage(m);
  EXPECT_FALSE(cut->ok);
  EXPECT_EQ(cut->error.code, 2049);
}
