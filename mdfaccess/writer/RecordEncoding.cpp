// The record encoder: the sorted data records of one data group, written in large blocks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FieldHelpers.h"
#include "LibraryState.h"
#include "MDFChannelGroupBlock.h"
#include "MDFWriteGroup.h"
#include "mesquon/QXMDFAccess.h"
#include "qxfw/CodePage.h"

namespace mesquon {

namespace {

constexpr std::size_t kChunkBytes = 4u << 20;

template <typename T>
void EncodeIntegers(const T* src, std::size_t count, unsigned char* out, std::size_t stride, const MDFChannelBlock& cn) {
  const unsigned n = cn.byteCount;
  const unsigned shift = cn.bitShift;
  // Values are masked to the channel's bits, so a value too wide never spills into the bits
  // of the channels packed beside it.
  const std::uint64_t mask = cn.bitCount >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << cn.bitCount) - 1;
  if (shift == 0 && (n == 1 || n == 2 || n == 4 || n == 8) && cn.bitCount == 8u * n) {
    for (std::size_t i = 0; i < count; ++i) PutUInt(out + i * stride, static_cast<std::uint64_t>(src[i]), n);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* dst = out + i * stride;
    std::uint64_t v = (static_cast<std::uint64_t>(src[i]) & mask) << shift;
    v |= dst[0];
    PutUInt(dst, v, n);
  }
}

template <typename T>
void EncodeReals(const T* src, std::size_t count, unsigned char* out, std::size_t stride, unsigned n) {
  if (n != 4 && n != 8) return;
  for (std::size_t i = 0; i < count; ++i) PutReal(out + i * stride, static_cast<double>(src[i]), n);
}

}  // namespace

void MDFChannelGroupBlock::WriteRecords(const QXTStructMDFData& data, const MDFWriteGroup& group, std::int32_t t) const {
  const std::int64_t total = static_cast<std::int32_t>(recordCount);
  if (total <= 0 || recordSize == 0) return;
  const std::size_t size = recordSize;
  const std::size_t chunk = std::max<std::size_t>(1, kChunkBytes / size);
  std::vector<unsigned char> buf(chunk * size);
  for (std::int64_t first = 0; first < total; first += static_cast<std::int64_t>(chunk)) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), total - first));
    const std::size_t base = static_cast<std::size_t>(first);
    std::memset(buf.data(), 0, count * size);
    for (std::int32_t k = 0; k < group.memberCount; ++k) {
      const MDFChannelBlock& cn = channels[static_cast<std::size_t>(k)];
      const MDFSampleArray& samples =
          k == 0 ? data.timeVectors[t].samples : data.signals[group.signalIndices[static_cast<std::size_t>(k - 1)]].samples;
      unsigned char* out = buf.data() + cn.firstByte;
      const void* ref = qxfw::VariantByRef(samples.value);
      switch (samples.value.vt) {
        case VT_BYREF | VT_I1: EncodeIntegers(static_cast<const std::int8_t*>(ref) + base, count, out, size, cn); break;
        case VT_BYREF | VT_UI1: EncodeIntegers(static_cast<const std::uint8_t*>(ref) + base, count, out, size, cn); break;
        case VT_BYREF | VT_I2: EncodeIntegers(static_cast<const std::int16_t*>(ref) + base, count, out, size, cn); break;
        case VT_BYREF | VT_UI2: EncodeIntegers(static_cast<const std::uint16_t*>(ref) + base, count, out, size, cn); break;
        case VT_BYREF | VT_I4: EncodeIntegers(static_cast<const std::int32_t*>(ref) + base, count, out, size, cn); break;
        case VT_BYREF | VT_UI4: EncodeIntegers(static_cast<const std::uint32_t*>(ref) + base, count, out, size, cn); break;
        case VT_I8: EncodeIntegers(samples.int64Samples + base, count, out, size, cn); break;
        case VT_UI8: EncodeIntegers(samples.uint64Samples + base, count, out, size, cn); break;
        case VT_BYREF | VT_R4: EncodeReals(static_cast<const float*>(ref) + base, count, out, size, cn.byteCount); break;
        case VT_BYREF | VT_R8: EncodeReals(static_cast<const double*>(ref) + base, count, out, size, cn.byteCount); break;
        case VT_BYREF | VT_BSTR: {
          const BSTR* texts = static_cast<const BSTR*>(ref) + base;
          for (std::size_t i = 0; i < count; ++i) {
            if (!texts[i]) continue;
            const std::string narrow =
                qxfw::WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(texts[i]), SysStringLen(texts[i])));
            PutNarrow(out + i * size, narrow, cn.byteCount);
          }
          break;
        }
        default:
          // A time channel whose type is not stored gets the all-ones time.
          if (k == 0 && cn.byteCount <= 8)
            for (std::size_t i = 0; i < count; ++i) std::memset(out + i * size, 0xFF, cn.byteCount);
          break;
      }
    }
    writeFile.Write(buf.data(), count * size);
  }
}

}  // namespace mesquon
