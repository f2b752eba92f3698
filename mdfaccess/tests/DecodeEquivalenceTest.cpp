// The column decoder against the per-record reference, channel by channel, over random
// records: every data type (both byte orders), every width, every bit shift, values inside
// the record and values cut by its end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChannelDecoder.h"
#include "DataTypes.h"
#include "HostElementType.h"
#include "MDFChannelBlock.h"
#include "NarrowFields.h"
#include "mesquon/QXMDFAccess.h"
#include "qxfw/BstrArena.h"

using mesquon::ChannelDecoder;
using mesquon::MDFChannelBlock;
using mesquon::SampleType;

namespace {

constexpr std::size_t kRecords = 61;  // not a multiple of any unroll

std::string HostText(const MDFSampleArray& s, std::size_t i) {
  const BSTR b = static_cast<const BSTR*>(qxfw::VariantByRef(s.value))[i];
  return b ? std::string(reinterpret_cast<const char*>(b), 2u * SysStringLen(b)) : std::string("<null>");
}

struct Layout {
  std::uint16_t dataType, bits, shift;
  std::uint32_t firstByte, recordSize;
};

// Both ways into one target: the column way in two calls, so that its start index counts.
// make(buffer) gives the decoder of a buffer; element(buffer, i) the bytes of element i.
template <typename Make, typename Element>
void Compare(const Layout& l, const std::vector<unsigned char>& records, Make make, Element element, const char* what) {
  auto [fastBuffer, fast] = make();
  auto [slowBuffer, slow] = make();
  if (fast.kind == ChannelDecoder::Kind::None) return;
  const std::size_t split = kRecords / 3;
  fast.DecodeColumn(records.data(), l.recordSize, split, 0);
  fast.DecodeColumn(records.data() + split * l.recordSize, l.recordSize, kRecords - split, split);
  for (std::size_t i = 0; i < kRecords; ++i) slow.DecodeOne(records.data() + i * l.recordSize, i);
  for (std::size_t i = 0; i < kRecords; ++i)
    ASSERT_EQ(element(*fastBuffer, i), element(*slowBuffer, i))
        << what << ": data type " << l.dataType << ", " << l.bits << " bits, shift " << l.shift << ", first byte "
        << l.firstByte << ", record size " << l.recordSize << ", record " << i;
}

// Decodes the records both ways into every target the channel can have: its natural type, the
// host's element type, and host texts.
void ExpectSameValues(const Layout& l, const std::vector<unsigned char>& records) {
  MDFChannelBlock cn;
  cn.dataType = l.dataType;
  cn.bitCount = l.bits;
  cn.firstByte = l.firstByte;
  cn.bitShift = l.shift;
  cn.byteCount = static_cast<std::uint16_t>((l.bits + 7) / 8);
  const std::uint32_t bytes = (l.bits + 7u) / 8u;
  for (SampleType target : {mesquon::NaturalSampleType(l.dataType, l.bits),
                            mesquon::SampleTypeOfElement(mesquon::ElementTypeFor(l.dataType, l.bits))}) {
    if (target == SampleType::None) continue;
    const std::size_t width = mesquon::SampleTypeBytes(target) ? mesquon::SampleTypeBytes(target) : bytes;
    using Buffer = std::vector<unsigned char>;
    Compare(
        l, records,
        [&] {
          auto buffer = std::make_unique<Buffer>(kRecords * width + 1);
          const ChannelDecoder d = ChannelDecoder::For(cn, l.recordSize, target, buffer->data(), kRecords);
          return std::pair{std::move(buffer), d};
        },
        [&](const Buffer& b, std::size_t i) { return std::string(b.begin() + i * width, b.begin() + (i + 1) * width); },
        mesquon::SampleTypeName(target));
    if (testing::Test::HasFatalFailure()) return;
  }
  qxfw::BstrArena texts;
  if (mesquon::ElementTypeFor(l.dataType, l.bits) == VT_BSTR)
    Compare(
        l, records,
        [&] {
          auto buffer = std::make_unique<MDFSampleArray>();
          buffer->Allocate(static_cast<std::int32_t>(kRecords), VT_BSTR);
          const ChannelDecoder d = ChannelDecoder::ForHostText(cn, l.recordSize, qxfw::VariantByRef(buffer->value), kRecords, texts);
          return std::pair{std::move(buffer), d};
        },
        HostText, "host text");
}

}  // namespace

TEST(DecodeEquivalence, ColumnPathGivesTheReferenceValues) {
  std::mt19937 random(20261212);
  const std::uint16_t types[] = {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  int layouts = 0;
  for (std::uint16_t type : types) {
    for (std::uint16_t bits = 0; bits <= 72; ++bits) {
      for (std::uint16_t shift = 0; shift < 8; ++shift) {
        const std::uint32_t bytes = (shift + bits + 7u) / 8u;
        // Inside a roomy record, flush with its end, cut by it (one byte and half the value past
        // it), and wholly past it; the records carry no padding but the 8 bytes the column path
        // may load.
        const std::uint32_t sizes[][2] = {{3, 3 + bytes + 5}, {2, 2 + bytes}, {1, 1 + bytes - (bytes + 1) / 2}, {6, 2}};
        for (const auto& [first, size] : sizes) {
          if (size == 0) continue;
          std::vector<unsigned char> records(kRecords * size + 8);
          for (unsigned char& b : records) b = static_cast<unsigned char>(random());
          ExpectSameValues({type, bits, shift, first, size}, records);
          if (HasFatalFailure()) return;
          ++layouts;
        }
      }
    }
  }
  EXPECT_GT(layouts, 10000);
}

TEST(DecodeEquivalence, EdgeValuesOfTheRules) {
  // Values that random bytes rarely give: all ones, the sign bit alone, signalling NaNs,
  // zero bytes inside and at the start of texts.
  const unsigned char patterns[][8] = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                                       {0x01, 0x00, 0x80, 0x7F, 0x01, 0x00, 0x00, 0x00},
                                       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F},
                                       {'A', 0x00, 'B', 'C', 0xE9, 0x00, 0x00, 'D'},
                                       {0x00, 'X', 'Y', 'Z', 0x00, 0x00, 0x00, 0x00}};
  for (const auto& p : patterns) {
    for (std::uint16_t type : {0, 1, 2, 3, 7, 9, 10, 11, 12}) {
      for (std::uint16_t bits : {1, 7, 8, 9, 16, 31, 32, 33, 48, 63, 64}) {
        for (std::uint16_t shift : {0, 1, 7}) {
        std::vector<unsigned char> records(kRecords * 10 + 8);
        for (std::size_t i = 0; i < records.size(); ++i) records[i] = p[(i + i / 10) % 8];
        ExpectSameValues({type, bits, shift, 1, 10}, records);
        if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Many channels of the same records decoded together (DecodeRecords) against the per-record
// reference: narrow integers in both byte orders and of every sign, bits and shift, inside the
// record or cut by its end, among wider ones, into targets of every width, over record counts
// around the 16- and 32-record steps, with the registers of every width this processor has.
// The buffers hold exactly the records and their padding, and every element outside the
// decoded ones must stay as it was.
TEST(DecodeEquivalence, ManyChannelsTogetherGiveTheReferenceValues) {
  using mesquon::NarrowKernel;
  std::vector<NarrowKernel> kernels;
  for (NarrowKernel k : {NarrowKernel::Best, NarrowKernel::Sse2, NarrowKernel::Avx2})
    if (mesquon::NarrowKernelAvailable(k)) kernels.push_back(k);
  std::mt19937 random(20261213);
  const std::uint16_t types[] = {0, 0, 0, 1, 1, 1, 9, 10, 13, 14};
  const SampleType targets[] = {SampleType::U8, SampleType::I8, SampleType::U16, SampleType::I16, SampleType::U32,
                                SampleType::I64};
  const std::size_t counts[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257};
  constexpr std::size_t kFirst = 3, kSlack = 20;
  for (int trial = 0; trial < 400; ++trial) {
    const std::uint32_t size = 1 + random() % (trial % 4 == 0 ? 90 : 30);
    const std::size_t count = counts[random() % std::size(counts)];
    std::vector<unsigned char> records(count * size + 8);
    for (unsigned char& b : records) b = static_cast<unsigned char>(random());
    const std::size_t channels = 1 + random() % 40;
    std::vector<MDFChannelBlock> blocks;
    std::vector<SampleType> chosen;
    for (std::size_t c = 0; c < channels; ++c) {
      MDFChannelBlock cn;
      cn.dataType = types[random() % std::size(types)];
      cn.bitCount = static_cast<std::uint16_t>(1 + (random() % 5 == 0 ? random() % 24 : random() % 16));
      cn.bitShift = static_cast<std::uint16_t>(random() % 8);
      const std::uint32_t bytes = (cn.bitShift + cn.bitCount + 7u) / 8u;
      // Mostly inside the record; now and then cut by its end.
      cn.firstByte = random() % 8 == 0 ? size - 1 : (size > bytes ? random() % (size - bytes + 1) : 0);
      cn.byteCount = static_cast<std::uint16_t>((cn.bitCount + 7) / 8);
      blocks.push_back(cn);
      chosen.push_back(targets[random() % std::size(targets)]);
    }
    // Buffers of exactly the elements, filled with a mark, and their decoders.
    auto buffersFor = [&](std::vector<std::vector<unsigned char>>& buffers) {
      buffers.assign(channels, {});
      std::vector<ChannelDecoder> decoders;
      for (std::size_t c = 0; c < channels; ++c) {
        buffers[c].assign((count + kFirst + kSlack) * mesquon::SampleTypeBytes(chosen[c]), 0xCD);
        decoders.push_back(ChannelDecoder::For(blocks[c], size, chosen[c], buffers[c].data(), count + kFirst + kSlack));
      }
      return decoders;
    };
    std::vector<std::vector<unsigned char>> slow;
    const std::vector<ChannelDecoder> slowDecoders = buffersFor(slow);
    for (std::size_t i = 0; i < count; ++i)
      for (const ChannelDecoder& d : slowDecoders) d.DecodeOne(records.data() + i * size, kFirst + i);
    for (NarrowKernel kernel : kernels) {
      std::vector<std::vector<unsigned char>> fast;
      const std::vector<ChannelDecoder> fastDecoders = buffersFor(fast);
      mesquon::DecodeRecords(fastDecoders, records.data(), size, count, kFirst, kernel);
      for (std::size_t c = 0; c < channels; ++c) {
        const ChannelDecoder& d = fastDecoders[c];
        ASSERT_EQ(fast[c], slow[c]) << "trial " << trial << ", kernel " << static_cast<int>(kernel) << ", channel " << c
                                    << ": " << d.bits << " bits, shift " << int{d.shift} << ", first byte "
                                    << d.firstByte << ", width " << mesquon::SampleTypeBytes(chosen[c])
                                    << ", record size " << size << ", " << count << " records";
      }
    }
  }
}
