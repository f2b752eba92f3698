// The column encoder against the value-by-value reference: random samples of every element
// type in channels of every width, laid out as the writer lays them out (narrow channels
// packed into shared bytes), encoded both ways into records that must come out identical.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ColumnEncoder.h"
#include "MDFChannelGroupBlock.h"
#include "mesquon/QXMDFAccess.h"

using mesquon::MDFChannelBlock;

namespace {

struct Kind {
  VARTYPE vt;
  std::uint16_t minBits, maxBits, step;
};

// Random elements of the sample type, including values wider than the channel.
void Fill(MDFSampleArray& s, VARTYPE vt, std::size_t n, std::mt19937_64& random) {
  const auto count = static_cast<std::int32_t>(n);
  if (vt == VT_EMPTY) return;
  s.Allocate(count, vt);
  if (vt == VT_BSTR) {
    auto* texts = static_cast<BSTR*>(qxfw::VariantByRef(s.value));
    for (std::size_t i = 0; i < n; ++i) {
      std::u16string t;
      for (std::size_t k = random() % 12; k > 0; --k) t.push_back(static_cast<char16_t>('a' + random() % 26));
      if (random() % 5 == 0) continue;  // a null text
      texts[i] = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()), static_cast<unsigned>(t.size()));
    }
    return;
  }
  unsigned char* bytes = vt == VT_I8   ? reinterpret_cast<unsigned char*>(s.int64Samples)
                         : vt == VT_UI8 ? reinterpret_cast<unsigned char*>(s.uint64Samples)
                                        : static_cast<unsigned char*>(qxfw::VariantByRef(s.value));
  const std::size_t width = vt == VT_I1 || vt == VT_UI1 ? 1 : vt == VT_I2 || vt == VT_UI2 ? 2 : vt == VT_I4 || vt == VT_UI4 || vt == VT_R4 ? 4 : 8;
  for (std::size_t i = 0; i < n * width; ++i) bytes[i] = static_cast<unsigned char>(random());
  // Small values too, which fit narrow channels.
  for (std::size_t i = 0; i < n; i += 3) std::memset(bytes + i * width + 1, 0, width - 1);
}

}  // namespace

TEST(EncodeEquivalence, ColumnPathWritesTheReferenceBytes) {
  const Kind kinds[] = {{VT_I1, 1, 16, 1},  {VT_UI1, 1, 16, 1},  {VT_I2, 1, 24, 1},  {VT_UI2, 1, 24, 1},
                        {VT_I4, 1, 40, 1},  {VT_UI4, 1, 40, 1},  {VT_I8, 1, 64, 1},  {VT_UI8, 1, 64, 1},
                        {VT_R4, 8, 72, 8},  {VT_R8, 8, 72, 8},   {VT_BSTR, 8, 80, 8}, {VT_EMPTY, 8, 72, 8}};
  std::mt19937_64 random(1212);
  constexpr std::size_t kRecords = 37;
  int groups = 0;
  for (const Kind& kind : kinds) {
    for (std::uint16_t bits = kind.minBits; bits <= kind.maxBits; bits = static_cast<std::uint16_t>(bits + kind.step)) {
      // A group: a 1-bit and a 3-bit channel, the channel under test, then a 5-bit one, so
      // that it shares bytes on both sides when it is narrow; the time channel first.
      mesquon::MDFChannelGroupBlock cg;
      // A time channel of a type that is not stored is written as all ones.
      const std::pair<VARTYPE, std::uint16_t> time =
          kind.vt == VT_EMPTY ? std::pair<VARTYPE, std::uint16_t>{VT_EMPTY, bits} : std::pair<VARTYPE, std::uint16_t>{VT_R8, 64};
      const std::vector<std::pair<VARTYPE, std::uint16_t>> layout = {time, {VT_UI1, 1}, {VT_I1, 3}, {kind.vt, bits}, {VT_UI1, 5}};
      std::vector<MDFSampleArray> samples(layout.size());
      for (std::size_t k = 0; k < layout.size(); ++k) {
        cg.channels.emplace_back();
        cg.channels.back().bitCount = layout[k].second;
        Fill(samples[k], layout[k].first, kRecords, random);
      }
      cg.ComputeRecordLayout();
      const std::size_t size = cg.layoutRecordSize;
      // Two chunks, the second starting at sample 11, as the writer cuts them.
      for (std::size_t first : {std::size_t{0}, std::size_t{11}}) {
        const std::size_t count = first == 0 ? 11 : kRecords - 11;
        std::vector<unsigned char> fast(count * size, 0), reference(count * size, 0);
        for (std::size_t k = 0; k < layout.size(); ++k) {
          mesquon::EncodeColumn(samples[k], k == 0, cg.channels[k], first, count, fast.data(), size);
          mesquon::EncodeColumnReference(samples[k], k == 0, cg.channels[k], first, count, reference.data(), size);
        }
        ASSERT_EQ(fast, reference) << "element type " << kind.vt << ", " << bits << " bits, from sample " << first;
      }
      ++groups;
    }
  }
  EXPECT_GT(groups, 300);
}
