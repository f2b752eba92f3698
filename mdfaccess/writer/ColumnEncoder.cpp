#include "ColumnEncoder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "ByteOrder.h"
#include "FieldHelpers.h"
#include "MDFChannelBlock.h"
#include "mesquon/QXMDFAccess.h"
#include "qxfw/CodePage.h"

namespace mesquon {

namespace {


std::uint64_t Mask(const MDFChannelBlock& cn) {
  return cn.bitCount >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << cn.bitCount) - 1;
}

// One integer the general way: masked, shifted, ORed over the byte already there.
inline void PutInteger(unsigned char* dst, std::uint64_t value, const MDFChannelBlock& cn, std::uint64_t mask) {
  // A channel of no bits has no byte, and may start just past the record.
  if (cn.byteCount == 0) return;
  std::uint64_t v = (value & mask) << cn.bitShift;
  v |= dst[0];
  PutUInt(dst, v, cn.byteCount);
}

template <typename T>
void IntegersReference(const T* src, std::size_t count, unsigned char* out, std::size_t stride, const MDFChannelBlock& cn) {
  const std::uint64_t mask = Mask(cn);
  for (std::size_t i = 0; i < count; ++i) PutInteger(out + i * stride, static_cast<std::uint64_t>(src[i]), cn, mask);
}

// A double written as 8 bytes keeps its bits: passed through the x87 unit of 32-bit x86 as a
// value, a signalling NaN would come back quieted.
template <typename T>
void RealsReference(const T* src, std::size_t count, unsigned char* out, std::size_t stride, unsigned n) {
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      if (n == 8) {
        std::uint64_t bits;
        std::memcpy(&bits, src + i, 8);
        PutUInt(out + i * stride, bits, 8);
        continue;
      }
    }
    PutReal(out + i * stride, static_cast<double>(src[i]), n);
  }
}

// A byte-aligned channel of whole bytes takes the value's low bytes as they are in memory.
template <typename T, unsigned N>
void StoreLowBytes(const T* src, std::size_t count, unsigned char* out, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint64_t>(src[i]);
    std::memcpy(out + i * stride, &v, N);
  }
}

template <typename T>
void Integers(const T* src, std::size_t count, unsigned char* out, std::size_t stride, const MDFChannelBlock& cn) {
  const unsigned n = cn.byteCount;
  if (kLittleEndianHost && cn.bitShift == 0 && cn.bitCount == 8u * n) {
    switch (n) {
      case 1: return StoreLowBytes<T, 1>(src, count, out, stride);
      case 2: return StoreLowBytes<T, 2>(src, count, out, stride);
      case 4: return StoreLowBytes<T, 4>(src, count, out, stride);
      case 8: return StoreLowBytes<T, 8>(src, count, out, stride);
      default: break;
    }
  }
  IntegersReference(src, count, out, stride, cn);
}

template <typename T>
void Reals(const T* src, std::size_t count, unsigned char* out, std::size_t stride, unsigned n) {
  if (kLittleEndianHost && n == 8) {
    for (std::size_t i = 0; i < count; ++i) {
      if constexpr (std::is_same_v<T, double>) {
        std::memcpy(out + i * stride, src + i, 8);
      } else {
        const double d = static_cast<double>(src[i]);
        std::memcpy(out + i * stride, &d, 8);
      }
    }
  } else if (kLittleEndianHost && n == 4) {
    for (std::size_t i = 0; i < count; ++i) {
      const float f = static_cast<float>(static_cast<double>(src[i]));
      std::memcpy(out + i * stride, &f, 4);
    }
  } else {
    RealsReference(src, count, out, stride, n);
  }
}

void Texts(const BSTR* texts, std::size_t count, unsigned char* out, std::size_t stride, unsigned n) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!texts[i]) continue;
    const std::string narrow =
        qxfw::WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(texts[i]), SysStringLen(texts[i])));
    PutNarrow(out + i * stride, narrow, n);
  }
}

void AllOnes(bool timeChannel, const MDFChannelBlock& cn, std::size_t count, unsigned char* out, std::size_t stride) {
  // A time channel whose type is not stored gets the all-ones time; a signal nothing.
  if (timeChannel && cn.byteCount <= 8)
    for (std::size_t i = 0; i < count; ++i) std::memset(out + i * stride, 0xFF, cn.byteCount);
}

template <bool Reference>
void Encode(const MDFSampleArray& samples, bool timeChannel, const MDFChannelBlock& cn, std::size_t first,
            std::size_t count, unsigned char* records, std::size_t stride) {
  unsigned char* out = records + cn.firstByte;
  const void* ref = qxfw::VariantByRef(samples.value);
  auto ints = [&](const auto* src) {
    if constexpr (Reference) IntegersReference(src + first, count, out, stride, cn);
    else Integers(src + first, count, out, stride, cn);
  };
  auto reals = [&](const auto* src) {
    if constexpr (Reference) RealsReference(src + first, count, out, stride, cn.byteCount);
    else Reals(src + first, count, out, stride, cn.byteCount);
  };
  switch (samples.value.vt) {
    case VT_BYREF | VT_I1: return ints(static_cast<const std::int8_t*>(ref));
    case VT_BYREF | VT_UI1: return ints(static_cast<const std::uint8_t*>(ref));
    case VT_BYREF | VT_I2: return ints(static_cast<const std::int16_t*>(ref));
    case VT_BYREF | VT_UI2: return ints(static_cast<const std::uint16_t*>(ref));
    case VT_BYREF | VT_I4: return ints(static_cast<const std::int32_t*>(ref));
    case VT_BYREF | VT_UI4: return ints(static_cast<const std::uint32_t*>(ref));
    case VT_I8: return ints(static_cast<const std::int64_t*>(samples.int64Samples));
    case VT_UI8: return ints(static_cast<const std::uint64_t*>(samples.uint64Samples));
    case VT_BYREF | VT_R4: return reals(static_cast<const float*>(ref));
    case VT_BYREF | VT_R8: return reals(static_cast<const double*>(ref));
    case VT_BYREF | VT_BSTR: return Texts(static_cast<const BSTR*>(ref) + first, count, out, stride, cn.byteCount);
    default: return AllOnes(timeChannel, cn, count, out, stride);
  }
}

}  // namespace

void EncodeColumn(const MDFSampleArray& samples, bool timeChannel, const MDFChannelBlock& cn, std::size_t first,
                  std::size_t count, unsigned char* records, std::size_t stride) {
  Encode<false>(samples, timeChannel, cn, first, count, records, stride);
}

void EncodeColumnReference(const MDFSampleArray& samples, bool timeChannel, const MDFChannelBlock& cn,
                           std::size_t first, std::size_t count, unsigned char* records, std::size_t stride) {
  Encode<true>(samples, timeChannel, cn, first, count, records, stride);
}

}  // namespace mesquon
