// Sample buffers are not zero-filled ahead of the decoder; whatever no decoder wrote must
// still reach the host as zeros: groups skipped or never reached, records missing at the
// end of an unsorted group, reads that fail after the buffers exist.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ReadHelpers.h"
#include "SampleStorage.h"

using namespace mdftest;
using Cn = MdfImage::Cn;

namespace {

constexpr std::uint32_t kRecords = 1000;  // 4000-byte buffers of uint32

Cn U32(std::uint16_t firstBit = 0) {
  Cn c;
  c.dataType = 0;
  c.bits = 32;
  c.firstBit = firstBit;
  return c;
}

// Leaves freed blocks of the sample buffers' size full of junk, so that a buffer that is not
// written shows it (with allocators that reuse freed blocks, as the usual ones do).
void LeaveJunkBehind() {
  std::vector<std::unique_ptr<std::uint32_t[]>> blocks, guards;
  for (int i = 0; i < 64; ++i) {
    blocks.emplace_back(new std::uint32_t[kRecords]);
    std::memset(blocks.back().get(), 0xAB, kRecords * 4);
    guards.emplace_back(new std::uint32_t[1]);
  }
}

void ExpectZeros(const MDFSampleArray& s, std::uint32_t from, const char* what) {
  ASSERT_EQ(s.value.vt, VT_BYREF | VT_UI4) << what;
  for (std::int32_t i = static_cast<std::int32_t>(from); i < s.sampleCount; ++i)
    ASSERT_EQ(SampleAt<std::uint32_t>(s, i), 0u) << what << " sample " << i;
}

// One data group at kDg with the given number of record IDs and two channel groups of one
// uint32 channel each (record IDs 1 and 2), data at kData.
MdfImage TwoGroups(std::uint16_t recordIds, const std::vector<unsigned char>& data) {
  MdfImage m;
  m.Id().Hd(kDg, 1).Dg(kDg, 0, kCg, kData, 2, recordIds);
  m.Cg(kCg, kCg + 30, 1000, 1, 4, kRecords, 1).Cg(kCg + 30, 0, 1300, 1, 4, kRecords, 2);
  m.Channel(1000, U32()).Channel(1300, U32());
  m.Ensure(kData);
  m.bytes.insert(m.bytes.end(), data.begin(), data.end());
  return m;
}

std::vector<unsigned char> Record(unsigned char id, std::uint32_t v) {
  return {id, static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 24)};
}

}  // namespace

TEST(UnsetSamples, StorageZeroFillsWhatNoDecoderCompleted) {
  MDFSampleArray decoded, skipped, texts;
  {
    mesquon::SampleStorage storage;
    storage.Allocate(decoded, 5, VT_I2, 0);
    storage.Allocate(skipped, 5, VT_R8, 1);
    storage.Allocate(texts, 5, VT_BSTR, 1);
    std::memset(decoded.sampleBuffer, 0x11, 10);
    std::memset(skipped.sampleBuffer, 0x22, 40);
    storage.Prepare();
    storage.MarkDecoded(0);
  }
  EXPECT_EQ(decoded.value.vt, VT_BYREF | VT_I2);
  EXPECT_EQ(decoded.sampleCount, 5);
  EXPECT_EQ(SampleAt<std::int16_t>(decoded, 4), 0x1111);  // the decoder's values stay
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(SampleAt<double>(skipped, i), 0.0);
    EXPECT_EQ(static_cast<const BSTR*>(qxfw::VariantByRef(texts.value))[i], nullptr);
  }
}

TEST(UnsetSamples, UnsortedGroupCutShortGivesZerosPastItsRecords) {
  // Group 1 gets all its records and as many surplus ones (skipped), group 2 only four: the
  // file holds the bytes that both groups declare, but the data ends first.
  std::vector<unsigned char> data;
  for (std::uint32_t i = 0; i < 2 * kRecords - 4; ++i) {
    auto a = Record(1, 100 + i);
    data.insert(data.end(), a.begin(), a.end());
    if (i < 4) {
      auto b = Record(2, 200 + i);
      data.insert(data.end(), b.begin(), b.end());
    }
  }
  LeaveJunkBehind();
  auto r = ReadImage(TwoGroups(1, data));
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error.code, 1541);
  ASSERT_EQ(r->data.signalCount, 2);
  EXPECT_EQ(SampleAt<std::uint32_t>(r->data.signals[0].samples, kRecords - 1), 100 + kRecords - 1);
  EXPECT_EQ(SampleAt<std::uint32_t>(r->data.signals[1].samples, 3), 203u);
  ExpectZeros(r->data.signals[1].samples, 4, "group 2");
}

TEST(UnsetSamples, GroupsThatAreNotDecodedStayZero) {
  // Four record IDs: the data group is skipped.
  LeaveJunkBehind();
  auto skipped = ReadImage(TwoGroups(4, Record(1, 7)));
  ASSERT_TRUE(skipped->ok);
  ExpectZeros(skipped->data.signals[0].samples, 0, "skipped group 1");
  ExpectZeros(skipped->data.signals[1].samples, 0, "skipped group 2");
}

TEST(UnsetSamples, ReadFailingAfterTheBuffersExistLeavesZeros) {
  // The second channel's conversion is a polynomial (type 6): the read fails with 2307 after
  // the first channel's buffer was made.
  MdfImage m;
  Cn first = U32(), second = U32(32);
  first.next = 1300;
  second.conversion = 2000;
  m.Id().Hd(kDg, 1).Dg(kDg, 0, kCg, kData, 1, 0).Cg(kCg, 0, 1000, 2, 8, kRecords);
  m.Channel(1000, first).Channel(1300, second).Cc(2000, 6, 6, 94);
  m.Ensure(kData + 8 * kRecords);
  std::memset(m.bytes.data() + kData, 0x5C, 8 * kRecords);
  LeaveJunkBehind();
  auto r = ReadImage(m);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error.code, 2307);
  ASSERT_GE(r->data.signalCount, 1);
  ExpectZeros(r->data.signals[0].samples, 0, "first channel");
}
